// Writes the benchmark's pictures for the memory budget: "hostile_writer hostile DIR" the files of
// at most a kilobyte that declare huge pictures; "hostile_writer large DIR N WIDTH HEIGHT" N HEIC
// photos of WIDTH x HEIGHT (one encoded, the others copies of it under other names: each needs a
// whole decode all the same); "hostile_writer jpeg|png|heic-grid FILE WIDTH HEIGHT" a JPEG or PNG
// photo, or a HEIC photo in tiles of 512 x 512 as phones write them.
// And the inputs of fuzz/valgrind.sh: "hostile_writer seeds DIR" small pictures of every format
// and kind into DIR/<format>/, "hostile_writer mutate DIR OUT N SEED" N mutated copies of each
// format's seeds into OUT/<format>/, the same ones for the same SEED.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "image/bmp.h"
#include "image/jpeg.h"
#include "image/png.h"
#include "tests/fault/hostile_files.h"

using namespace faulttest;
using namespace formattest;

namespace {

// A photograph's kind of content: smooth light with fine detail, so the encoder has work.
Picture PhotoLike(int width, int height) {
    auto p = Picture::Make(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = p->row(y);
        for (int x = 0; x < width; ++x) {
            const unsigned detail = (static_cast<unsigned>(x * 7 + y * 13) * 2654435761u) >> 28;
            row[3 * x] = static_cast<std::uint8_t>(x * 255 / width);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 255 / height);
            row[3 * x + 2] = static_cast<std::uint8_t>(128 + detail * 4);
        }
    }
    return std::move(*p);
}

std::string Encoded(const Picture& p, bool (*encode)(const Picture&, image::ByteSink)) {
    std::string bytes;
    return encode(p, image::StringSink(bytes)) ? bytes : std::string();
}

bool EncodeJpeg9(const Picture& p, image::ByteSink sink) {
    return image::EncodeJpeg(p, 9, sink);
}

// Small pictures of every format and of the kinds its reader tells apart, among them the damaged
// ones of the tests, by file name under each format's folder.
std::map<std::string, std::map<std::string, std::string>> Seeds(const fs::path& scratch) {
    std::map<std::string, std::map<std::string, std::string>> seeds;
    const Picture photo = PhotoLike(96, 64);
    auto& jpeg = seeds["jpeg"];
    jpeg["baseline.jpg"] = Encoded(photo, EncodeJpeg9);
    imagetest::JpegRecipe recipe = imagetest::RgbRecipe(photo);
    recipe.progressive = true;
    jpeg["progressive.jpg"] = imagetest::MakeJpeg(recipe);
    recipe.progressive = false;
    recipe.app1 = imagetest::ExifWithOrientation(6);
    jpeg["turned.jpg"] = imagetest::MakeJpeg(recipe);
    imagetest::JpegRecipe cmyk;
    cmyk.width = cmyk.height = 32;
    cmyk.components = 4;
    cmyk.samples.assign(32 * 32 * 4, 0);
    for (std::size_t i = 0; i < cmyk.samples.size(); ++i)
        cmyk.samples[i] = static_cast<std::uint8_t>(i * 7);
    jpeg["cmyk.jpg"] = imagetest::MakeJpeg(cmyk);
    auto& png = seeds["png"];
    png["rgb.png"] = Encoded(photo, image::EncodePng);
    png["palette.png"] = Png(13, 7, 3, Rows(13, 7, 1), std::string(12, '\x40'));
    seeds["bmp"]["rgb.bmp"] = Encoded(photo, image::EncodeBmp);
    auto& webp = seeds["webp"];
    webp["lossy.webp"] = WebpLossy(photo, 80);
    webp["lossless.webp"] = WebpLossless(photo);
    webp["alpha.webp"] = WebpWithAlpha(photo, 90);
    const Picture other = imagetest::NoisePicture(96, 64, 3);
    webp["animation.webp"] = WebpAnimation({&photo, &other});
    webp["profile.webp"] = WebpWithIcc(WebpLossless(photo), DisplayP3Profile());
    auto& tiff = seeds["tiff"];
    const struct {
        const char* name;
        TiffRecipe recipe;
    } tiffs[] = {
        {"rgb.tif", {}},
        {"lzw.tif", {.compression = COMPRESSION_LZW, .rowsPerStrip = 16}},
        {"deflate.tif", {.compression = COMPRESSION_ADOBE_DEFLATE}},
        {"packbits.tif", {.compression = COMPRESSION_PACKBITS}},
        {"tiles.tif", {.tiled = true, .compression = COMPRESSION_LZW}},
        {"rgb16.tif", {.bits = 16}},
        {"grey.tif", {.photometric = PHOTOMETRIC_MINISBLACK, .samples = 1}},
        {"cmyk.tif", {.photometric = PHOTOMETRIC_SEPARATED, .samples = 4}},
        {"planes.tif", {.separate = true}},
        {"alpha.tif", {.samples = 4, .extra = EXTRASAMPLE_UNASSALPHA}},
        {"turned.tif", {.orientation = 6}},
    };
    for (const auto& t : tiffs) {
        if (WriteTiff((scratch / t.name).string(), photo, t.recipe))
            tiff[t.name] = ReadFile(scratch / t.name);
    }
    tiff["jpeg.tif"] = JpegTiff((scratch / "jpeg.tif").string(), photo, false);
    tiff["jpeg-tiles.tif"] = JpegTiff((scratch / "jpeg-tiles.tif").string(), photo, true);
    std::string shortStrip = tiff["jpeg.tif"];
    if (ShortenJpegStrip(shortStrip, 0, 40))
        tiff["jpeg-short-strip.tif"] = shortStrip;
    auto& heif = seeds["heif"];
    heif["plain.heic"] = EncodeHeif(photo, {.quality = 50});
    // Four slices take four rows of the encoder's 64 x 64 blocks.
    heif["slices.heic"] = EncodeHeif(PhotoLike(256, 256), {.quality = 50, .slices = 4});
    heif["turned.heic"] =
        EncodeHeif(photo, {.quality = 50, .orientation = heif_orientation_rotate_90_cw});
    std::string damaged = heif["slices.heic"];
    if (DamageHeifSlices(damaged, 2) > 0)
        heif["damaged-slices.heic"] = damaged;
    std::vector<std::string> tiles;
    for (int i = 0; i < 4; ++i)
        tiles.push_back(EncodeHeif(PhotoLike(64, 64), {.quality = 50}));
    heif["grid.heic"] = HeifGrid(tiles, 2, 128, 100, 64, 64);
    heif["plain.avif"] = EncodeHeif(photo, {.format = heif_compression_AV1, .quality = 50});
    return seeds;
}

// One of a few changes a fuzzer makes, at random.
void Mutate(std::string& file, std::mt19937& random) {
    if (file.empty())
        return;
    auto at = [&](std::size_t size) {
        return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
    };
    switch (random() % 6) {
        case 0:  // a few bits flipped
            for (unsigned i = 1 + random() % 4; i > 0; --i)
                file[at(file.size())] ^= static_cast<char>(1u << random() % 8);
            break;
        case 1: {  // a byte set to a value that means much
            static const char Values[] = {'\0', '\xFF', '\x7F', '\x80', '\x01'};
            file[at(file.size())] = Values[random() % 5];
            break;
        }
        case 2:  // cut short
            file.resize(file.size() / 2 + at(file.size() / 2 + 1));
            break;
        case 3: {  // a piece of the file copied over another place
            const std::size_t from = at(file.size());
            const std::size_t to = at(file.size());
            const std::size_t n =
                std::min({std::size_t{1} + random() % 64, file.size() - from, file.size() - to});
            file.replace(to, n, file.substr(from, n));
            break;
        }
        case 4: {  // a length or size made huge
            const std::size_t p = at(file.size());
            for (std::size_t i = p; i < std::min(p + 4, file.size()); ++i)
                file[i] = i == p ? '\x7F' : '\xFF';
            break;
        }
        default:  // bytes taken out
            file.erase(at(file.size()), 1 + random() % 16);
            break;
    }
}

// A PNG's chunks with their CRCs made right again, as the PNG fuzz target does: libpng stops at a
// bad CRC before it looks inside, and the mutations are meant to reach the pixel data.
void FixPngCrcs(std::string& png) {
    if (png.size() < 8 || png.compare(1, 3, "PNG") != 0)
        return;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        std::size_t length = 0;
        for (int i = 0; i < 4; ++i)
            length = length << 8 | static_cast<std::uint8_t>(png[at + i]);
        if (length > png.size() - at - 12)
            return;
        const auto crc = static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(png.data() + at + 4), static_cast<uInt>(length + 4)));
        for (int i = 0; i < 4; ++i)
            png[at + 8 + length + i] = static_cast<char>(crc >> (24 - 8 * i) & 0xFF);
        at += 12 + length;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 2 ? argv[1] : "";
    if (what == "hostile") {
        const fs::path dir = argv[2];
        fs::create_directories(dir);
        for (const Hostile& h : HostileFiles()) {
            if (h.file.empty()) {
                std::fprintf(stderr, "not made: %s\n", h.what);
                return 1;
            }
            WriteFile(dir / h.name, h.file);
            std::printf("%s\t%zu\t%s\n", h.name, h.file.size(), h.what);
        }
        return 0;
    }
    if (what == "large" && argc == 6) {
        const fs::path dir = argv[2];
        fs::create_directories(dir);
        const int count = std::atoi(argv[3]);
        const std::string heic = formattest::EncodeHeif(
            PhotoLike(std::atoi(argv[4]), std::atoi(argv[5])), {.quality = 80});
        if (heic.empty())
            return 1;
        for (int i = 0; i < count; ++i)
            WriteFile(dir / ("foto-" + std::to_string(i + 1) + ".heic"), heic);
        return 0;
    }
    if (what == "heic-grid" && argc == 5) {
        const int width = std::atoi(argv[3]);
        const int height = std::atoi(argv[4]);
        const Picture photo = PhotoLike(width, height);
        std::vector<std::string> tiles;
        for (int y = 0; y < height; y += 512)
            for (int x = 0; x < width; x += 512) {
                auto tile = Picture::Make(512, 512);
                for (int r = 0; r < 512; ++r)
                    for (int c = 0; c < 512; ++c)
                        std::memcpy(
                            tile->row(r) + 3 * c,
                            photo.row(std::min(y + r, height - 1)) + 3 * std::min(x + c, width - 1),
                            3);
                tiles.push_back(EncodeHeif(*tile, {.quality = 80}));
            }
        const std::string grid = HeifGrid(tiles, (width + 511) / 512, width, height, 512, 512);
        if (grid.empty())
            return 1;
        WriteFile(argv[2], grid);
        return 0;
    }
    if ((what == "jpeg" || what == "png") && argc == 5) {
        const Picture photo = PhotoLike(std::atoi(argv[3]), std::atoi(argv[4]));
        std::string bytes;
        if (!(what == "png" ? image::EncodePng(photo, image::StringSink(bytes))
                            : image::EncodeJpeg(photo, 8, image::StringSink(bytes))))
            return 1;
        WriteFile(argv[2], bytes);
        return 0;
    }
    if (what == "seeds" && argc == 3) {
        const fs::path dir = argv[2];
        fs::create_directories(dir / "scratch");
        int written = 0;
        for (const auto& [format, files] : Seeds(dir / "scratch")) {
            fs::create_directories(dir / format);
            for (const auto& [name, bytes] : files) {
                if (bytes.empty()) {
                    std::fprintf(stderr, "not made (no encoder here): %s/%s\n", format.c_str(),
                                 name.c_str());
                    continue;
                }
                WriteFile(dir / format / name, bytes);
                ++written;
            }
        }
        fs::remove_all(dir / "scratch");
        std::printf("%d seeds\n", written);
        return written > 0 ? 0 : 1;
    }
    if (what == "mutate" && argc == 6) {
        const fs::path in = argv[2];
        const fs::path out = argv[3];
        const int count = std::atoi(argv[4]);
        std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10)));
        for (const auto& folder : fs::directory_iterator(in)) {
            if (!folder.is_directory())
                continue;
            std::vector<fs::path> seeds;
            for (const auto& f : fs::directory_iterator(folder.path()))
                seeds.push_back(f.path());
            std::sort(seeds.begin(), seeds.end());
            if (seeds.empty())
                continue;
            const fs::path target = out / folder.path().filename();
            fs::create_directories(target);
            for (int i = 0; i < count; ++i) {
                const fs::path& seed = seeds[static_cast<std::size_t>(i) % seeds.size()];
                std::string file = ReadFile(seed);
                for (unsigned m = 1 + random() % 3; m > 0; --m)
                    Mutate(file, random);
                FixPngCrcs(file);
                char name[32];
                std::snprintf(name, sizeof name, "m%04d-", i);
                WriteFile(target / (name + seed.filename().string()), file);
            }
        }
        return 0;
    }
    std::fprintf(stderr,
                 "hostile_writer hostile DIR | large DIR N WIDTH HEIGHT | jpeg|png|heic-grid FILE "
                 "WIDTH HEIGHT | seeds DIR | mutate DIR OUT N SEED\n");
    return 2;
}
