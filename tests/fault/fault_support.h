// Helpers of the fault tests: the shared temporary folder and file helpers, checksums, and
// small picture files built byte by byte so that their headers can claim anything.
#pragma once

#include <stdlib.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/codec.h"
#include "image/jpeg.h"
#include "tests/support/pictures.h"
#include "tests/support/temp_folder.h"

namespace faulttest {

namespace fs = std::filesystem;

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

inline image::Bytes AsBytes(const std::string& s) {
    return image::Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// CRC-32 of the whole file: enough to see that a source was not touched.
inline std::uint32_t Checksum(const fs::path& path) {
    const std::string bytes = ReadFile(path);
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The sources of a run and their checksums.
using Checksums = std::map<std::string, std::uint32_t>;

// What is wrong after a run: a source that changed, or a file under a final name in `target`
// that is not a whole picture. Empty when all is well; `copies` gets the number of copies.
inline std::string Problems(const Checksums& sums, const fs::path& target, int* copies = nullptr) {
    std::string problems;
    for (const auto& [path, sum] : sums)
        if (Checksum(path) != sum)
            problems += "source changed: " + path + "\n";
    int found = 0;
    std::error_code ec;
    if (fs::is_directory(target, ec)) {
        for (const auto& entry : fs::directory_iterator(target, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("."))
                continue;  // a temporary file, never a final name
            ++found;
            const std::string bytes = ReadFile(entry.path());
            // libjpeg reads a cut JPEG as far as it goes, so its end marker must be there too.
            const bool cutJpeg = image::SniffCodec(AsBytes(bytes)) == image::Codec::Jpeg &&
                                 !bytes.ends_with("\xFF\xD9");
            if (cutJpeg || !image::DecodePicture(AsBytes(bytes)))
                problems += "not a whole picture: " + entry.path().string() + "\n";
        }
    }
    if (copies)
        *copies = found;
    return problems;
}

inline void PutLe16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void PutLe32(std::string& s, std::uint32_t v) {
    PutLe16(s, v & 0xFFFF);
    PutLe16(s, v >> 16);
}
inline void PutBe32(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        s += static_cast<char>((v >> shift) & 0xFF);
}

// A BMP with a 40-byte header, `width` and `height` as stored (signed), a palette of 0xRRGGBB
// entries and the pixel bytes as given.
inline std::string Bmp(std::int32_t width, std::int32_t height, unsigned bits,
                       std::uint32_t compression, const std::vector<std::uint32_t>& palette,
                       const std::string& pixels) {
    std::string info;
    PutLe32(info, 40);
    PutLe32(info, static_cast<std::uint32_t>(width));
    PutLe32(info, static_cast<std::uint32_t>(height));
    PutLe16(info, 1);
    PutLe16(info, bits);
    PutLe32(info, compression);
    PutLe32(info, static_cast<std::uint32_t>(pixels.size()));
    PutLe32(info, 2835);
    PutLe32(info, 2835);
    PutLe32(info, static_cast<std::uint32_t>(palette.size()));
    PutLe32(info, 0);
    for (std::uint32_t c : palette)
        PutLe32(info, c);
    std::string file = "BM";
    PutLe32(file, static_cast<std::uint32_t>(14 + info.size() + pixels.size()));
    PutLe32(file, 0);
    PutLe32(file, static_cast<std::uint32_t>(14 + info.size()));
    return file + info + pixels;
}

inline std::string PngChunk(const char* type, const std::string& data) {
    std::string chunk;
    PutBe32(chunk, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    chunk += body;
    PutBe32(chunk, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                    static_cast<uInt>(body.size()))));
    return chunk;
}

inline std::string Deflate(const std::string& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  9) != Z_OK)
        throw std::runtime_error("deflate failed");
    out.resize(size);
    return out;
}

// A PNG whose IHDR says `width` x `height` (colour type `type`, 8 bits unless told), with an
// optional PLTE and the already filtered rows `raw` deflated into one IDAT.
inline std::string Png(std::uint32_t width, std::uint32_t height, int type, const std::string& raw,
                       const std::string& plte = {}, int depth = 8) {
    std::string ihdr;
    PutBe32(ihdr, width);
    PutBe32(ihdr, height);
    ihdr += static_cast<char>(depth);
    ihdr += static_cast<char>(type);
    ihdr += std::string(3, '\0');
    std::string file("\x89PNG\r\n\x1a\n", 8);
    file += PngChunk("IHDR", ihdr);
    if (!plte.empty())
        file += PngChunk("PLTE", plte);
    file += PngChunk("IDAT", Deflate(raw));
    file += PngChunk("IEND", "");
    return file;
}

// A small real JPEG made by our encoder, with its frame header's size replaced.
inline std::string JpegClaiming(std::uint16_t width, std::uint16_t height) {
    const Picture picture = testsupport::GradientPicture(16, 16);
    std::string file;
    if (!image::EncodeJpeg(picture, 8, image::StringSink(file)))
        throw std::runtime_error("cannot encode a JPEG");
    // SOF0/SOF1: FF C0|C1, length (2), precision (1), height (2), width (2).
    for (std::size_t i = 2; i + 9 < file.size(); ++i) {
        const auto marker = static_cast<unsigned char>(file[i + 1]);
        if (static_cast<unsigned char>(file[i]) == 0xFF && (marker == 0xC0 || marker == 0xC1)) {
            file[i + 5] = static_cast<char>(height >> 8);
            file[i + 6] = static_cast<char>(height & 0xFF);
            file[i + 7] = static_cast<char>(width >> 8);
            file[i + 8] = static_cast<char>(width & 0xFF);
            return file;
        }
    }
    throw std::runtime_error("no frame header in our own JPEG");
}

}  // namespace faulttest
