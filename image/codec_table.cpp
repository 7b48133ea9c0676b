// The rows of the codec table. Sniffing tries them in this order; each format's sniff is
// distinct, so the order only matters for speed.
#include "image/codec_table.h"

#include <array>

#include "image/bmp.h"
#include "image/colour.h"
#include "image/heif.h"
#include "image/jpeg.h"
#include "image/png.h"
#include "image/tiff.h"
#include "image/webp.h"

namespace image {

namespace {

// These wrappers drop qualityStep to fit the row's encode signature; BMP and PNG are written
// without a quality setting.
bool EncodeBmpRow(const Picture& picture, int, ByteSink sink) {
    return EncodeBmp(picture, sink);
}

bool EncodePngRow(const Picture& picture, int, ByteSink sink) {
    return EncodePng(picture, sink);
}

// Columns follow CodecRow: codec, sniff, header, decode, decodeShrunk, decodeStreamed, encode. The
// array size must equal the rows listed, because FindCodec calls the sniff of every row.
const std::array<CodecRow, 6> Rows = {{
    {Codec::Jpeg, SniffJpeg, ReadJpegHeader, DecodeJpeg, DecodeJpegShrunk, DecodeJpegStreamed,
     EncodeJpeg},
    {Codec::Png, SniffPng, ReadPngHeader, DecodePng, DecodePngShrunk, nullptr, EncodePngRow},
    {Codec::Bmp, SniffBmp, ReadBmpHeader, DecodeBmp, nullptr, nullptr, EncodeBmpRow},
    {Codec::Heif, SniffHeif, ReadHeifHeader, DecodeHeif, DecodeHeifShrunk, nullptr, nullptr},
    {Codec::Webp, SniffWebp, ReadWebpHeader, DecodeWebp, DecodeWebpShrunk, nullptr, nullptr},
    {Codec::Tiff, SniffTiff, ReadTiffHeader, DecodeTiff, DecodeTiffShrunk, nullptr, nullptr},
}};

}  // namespace

std::span<const CodecRow> CodecRows() {
    return Rows;
}

std::vector<LibraryVersion> LibraryVersions() {
    std::vector<LibraryVersion> all = {JpegLibraryVersion()};
    // JPEG comes first, then each list in turn; the PNG and HEIF calls may add several entries
    // each.
    for (std::vector<LibraryVersion> some :
         {PngLibraryVersions(), std::vector{WebpLibraryVersion(), TiffLibraryVersion()},
          HeifLibraryVersions(), std::vector{ColourLibraryVersion()}, HeifAv1LibraryVersions()})
        all.insert(all.end(), some.begin(), some.end());
    return all;
}

// The first row whose sniff accepts wins. The pointer is into a static array and stays valid for
// the whole run.
const CodecRow* FindCodec(Bytes data) {
    for (const CodecRow& row : Rows) {
        if (row.sniff(data))
            return &row;
    }
    return nullptr;
}

const CodecRow* CodecRowOf(Codec codec) {
    for (const CodecRow& row : Rows) {
        if (row.codec == codec)
            return &row;
    }
    return nullptr;
}

// PNG, and any value outside the three cases, ends at the shared return. All three codecs have
// rows, so none of these dereferences meets a null.
const CodecRow& CodecRowOf(PictureFormat format) {
    switch (format) {
        case PictureFormat::Bmp:
            return *CodecRowOf(Codec::Bmp);
        case PictureFormat::Jpeg:
            return *CodecRowOf(Codec::Jpeg);
        case PictureFormat::Png:
            break;
    }
    return *CodecRowOf(Codec::Png);
}

}  // namespace image
