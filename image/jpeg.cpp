// JPEG through libjpeg: decoding from a buffer holding the whole file or from its bytes read as
// the decode goes (grey and CMYK/YCCK to RGB, CMYK through its ICC profile, the profile of RGB
// handed out, EXIF orientation, optional reduced DCT scale, progressive coefficients in the packed
// store of jpeg_coefficients.cpp) and encoding RGB at a quality step.
//
// libjpeg reports fatal errors by calling error_exit, which here jumps back with longjmp. Every
// setjmp sits in a small member function whose locals are plain values, so no C++ object with a
// destructor lives between setjmp and the jump; the RAII wrappers that own the libjpeg structs
// live in the callers' frames, outside the jump's reach.
#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "image/codec.h"
#include "image/colour.h"
#include "image/exif.h"
#include "image/jpeg.h"
#include "image/jpeg_coefficients.h"
#include "image/scale.h"

namespace image {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool cutShort;  // the data ended early or broke off: the rest of the picture is fill
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings (a truncated file, corrupt data the library can step over) are not printed; a
// picture with them still loads as far as the data go, and one whose data ended early is noted
// as cut short, so that the caller can say its copy is grey below that point.
void Quiet(j_common_ptr) {}

void NoteMessage(j_common_ptr cinfo, int level) {
    if (level >= 0)
        return;  // trace messages
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    ++err->pub.num_warnings;
    if (err->pub.msg_code == JWRN_JPEG_EOF || err->pub.msg_code == JWRN_HIT_MARKER)
        err->cutShort = true;
}

void InstallErrors(ErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.output_message = Quiet;
    err.pub.emit_message = NoteMessage;
    err.cutShort = false;
}

// Every scan of a progressive file is a pass over the whole picture's coefficients, so a small
// hostile file with thousands of scans would take minutes. Real encoders write a few dozen at
// most.
constexpr int MostScans = 1000;

void LimitScans(j_common_ptr cinfo) {
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > MostScans)
        ERREXIT(cinfo, JERR_NOT_COMPILED);  // any code: the load fails
}

// Where a decode's bytes come from: a buffer holding the whole file, or a stream.
struct Input {
    Bytes data;
    const ByteStream* stream = nullptr;

    std::uint64_t size() const { return stream ? stream->size : data.size(); }
};

// libjpeg's source for a stream, read in pieces of 64 KiB.
struct StreamSource {
    jpeg_source_mgr pub{};
    const ByteStream* stream = nullptr;
    std::vector<JOCTET> buffer;
    bool ended = false;
};

void InitStream(j_decompress_ptr) {}
void TermStream(j_decompress_ptr) {}

boolean FillStream(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
    std::size_t got = 0;
    if (!src->ended) {
        try {  // nothing thrown may pass libjpeg's frames
            got = std::min(src->stream->read(src->buffer.data(), src->buffer.size()),
                           src->buffer.size());
        } catch (...) {
            got = 0;
        }
    }
    if (got == 0) {
        // As with a buffer: a file cut short ends in an inserted end marker and a warning, so
        // it loads as far as its data go.
        src->ended = true;
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        got = 2;
    }
    src->pub.next_input_byte = src->buffer.data();
    src->pub.bytes_in_buffer = got;
    return TRUE;
}

void SkipStream(j_decompress_ptr cinfo, long count) {
    if (count <= 0)
        return;
    jpeg_source_mgr* src = cinfo->src;
    while (count > static_cast<long>(src->bytes_in_buffer)) {
        count -= static_cast<long>(src->bytes_in_buffer);
        FillStream(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<std::size_t>(count);
}

using SampleAllocator = JSAMPARRAY (*)(j_common_ptr, int, JDIMENSION, JDIMENSION);

// libjpeg's own allocator of sample rows, the same function for every decompressor: taken from
// the first one, before it is replaced there.
SampleAllocator LibrarySamples(j_common_ptr first = nullptr) {
    static const SampleAllocator library = first->mem->alloc_sarray;
    return library;
}

// libjpeg takes its rows of samples from malloc and pads each for its vector code, which reads
// the padding too: for damaged data decoded at a reduced DCT scale (arithmetic coding cut short,
// say) that reaches the picture. Made grey, padding and all, when libjpeg takes them, they give
// the same copy on every run. One row more than asked shows the rows' pitch.
JSAMPARRAY GreySamples(j_common_ptr cinfo, int pool, JDIMENSION samplesPerRow, JDIMENSION rows) {
    JSAMPARRAY array = LibrarySamples()(cinfo, pool, samplesPerRow, rows + 1);
    const auto pitch = static_cast<std::size_t>(array[1] - array[0]);
    const std::size_t fill =
        pitch >= samplesPerRow && pitch <= samplesPerRow + std::size_t{256} ? pitch : samplesPerRow;
    for (JDIMENSION r = 0; r < rows; ++r)
        std::memset(array[r], CENTERJSAMPLE, fill * sizeof(JSAMPLE));
    return array;
}

class Decompressor {
  public:
    Decompressor() {
        InstallErrors(err_);
        cinfo_.err = &err_.pub;
        created_ = Create();
        progress_.progress_monitor = LimitScans;
        cinfo_.progress = &progress_;
        if (created_) {
            InstallPackedStore(cinfo_, store_);
            LibrarySamples(reinterpret_cast<j_common_ptr>(&cinfo_));
            cinfo_.mem->alloc_sarray = GreySamples;
        }
    }
    ~Decompressor() {
        if (created_)
            jpeg_destroy_decompress(&cinfo_);
        store_.FreeArrays();
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    jpeg_decompress_struct& info() { return cinfo_; }
    // The code of libjpeg's last message (JERR_...).
    int LastError() const { return err_.pub.msg_code; }
    // The data ended before the picture did (or broke off at a marker).
    bool CutShort() const { return err_.cutShort; }

    // Reads the markers up to the first scan, keeping APP1 for the EXIF orientation and APP2 for
    // the ICC profile. The library's own buffers (a progressive file keeps every coefficient) get
    // the same memory bound as the pixels: beyond it the decode fails instead of swapping to disk.
    bool ReadHeader(const Input& in, std::uint64_t maxMemory) {
        if (!created_)
            return false;
        if (in.stream)
            PrepareStream(*in.stream);
        return ReadHeaderFrom(in, maxMemory);
    }

    // Output size for the given scale, without starting the decode.
    bool PlanOutput(J_COLOR_SPACE space, unsigned denom) {
        if (setjmp(err_.jump))
            return false;
        cinfo_.out_color_space = space;
        cinfo_.scale_num = 1;
        cinfo_.scale_denom = denom;
        jpeg_calc_output_dimensions(&cinfo_);
        return true;
    }

    // Decodes every row: into `pixels` (RGB rows `stride` bytes apart) when it is not null,
    // else into `row` (one RGB row) handed on to `scaler`. A CMYK source is read into `cmyk`
    // (4 bytes per pixel, one row) and turned into RGB, through `profile` when there is one.
    bool ReadAll(std::uint8_t* pixels, std::size_t stride, std::uint8_t* cmyk, std::uint8_t* row,
                 AreaScaler* scaler, const CmykToSrgb* profile) {
        if (setjmp(err_.jump))
            return false;
        jpeg_start_decompress(&cinfo_);
        const bool inverted = cinfo_.saw_Adobe_marker;
        while (cinfo_.output_scanline < cinfo_.output_height) {
            std::uint8_t* out = pixels ? pixels + stride * cinfo_.output_scanline : row;
            JSAMPROW into = cmyk ? cmyk : out;
            if (jpeg_read_scanlines(&cinfo_, &into, 1) != 1)
                return false;
            if (cmyk && profile)
                profile->Convert(cmyk, out, cinfo_.output_width);
            else if (cmyk)
                CmykToRgb(cmyk, out, cinfo_.output_width, inverted);
            if (!pixels)
                scaler->PushRow(out);
        }
        jpeg_finish_decompress(&cinfo_);
        return true;
    }

  private:
    bool ReadHeaderFrom(const Input& in, std::uint64_t maxMemory) {
        if (setjmp(err_.jump))
            return false;
        cinfo_.mem->max_memory_to_use =
            static_cast<long>(std::min<std::uint64_t>(maxMemory, LONG_MAX));
        if (in.stream)
            cinfo_.src = &stream_.pub;
        else
            jpeg_mem_src(&cinfo_, in.data.data(), static_cast<unsigned long>(in.data.size()));
        jpeg_save_markers(&cinfo_, JPEG_APP0 + 1, 0xFFFF);
        jpeg_save_markers(&cinfo_, JPEG_APP0 + 2, 0xFFFF);
        return jpeg_read_header(&cinfo_, TRUE) == JPEG_HEADER_OK;
    }

    bool Create() {
        if (setjmp(err_.jump))
            return false;
        jpeg_create_decompress(&cinfo_);
        return true;
    }

    void PrepareStream(const ByteStream& stream) {
        stream_.stream = &stream;
        stream_.buffer.resize(std::size_t{1} << 16);
        stream_.pub.init_source = InitStream;
        stream_.pub.fill_input_buffer = FillStream;
        stream_.pub.skip_input_data = SkipStream;
        stream_.pub.resync_to_restart = jpeg_resync_to_restart;
        stream_.pub.term_source = TermStream;
    }

    // Adobe writes CMYK (and YCCK, which libjpeg turns into CMYK) with inverted values, so
    // there a stored value already means "amount of white" and R = C' * K' / 255.
    static void CmykToRgb(const std::uint8_t* in, std::uint8_t* out, unsigned width,
                          bool inverted) {
        for (unsigned x = 0; x < width; ++x, in += 4, out += 3) {
            unsigned c = in[0], m = in[1], y = in[2], k = in[3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            out[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
            out[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
            out[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
        }
    }

    jpeg_decompress_struct cinfo_{};
    ErrorManager err_{};
    jpeg_progress_mgr progress_{};
    PackedStore store_;
    StreamSource stream_;
    bool created_ = false;
};

int OrientationOf(jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1)
            continue;
        const int o = ExifOrientation(Bytes(m->data, m->data_length));
        if (o != 1)
            return o;
    }
    return 1;
}

// The ICC profile carried in APP2 "ICC_PROFILE" markers, each a numbered piece of it; empty
// when there is none or a piece is missing or doubled.
std::vector<std::uint8_t> IccProfileOf(jpeg_decompress_struct& cinfo) {
    static constexpr char Tag[] = "ICC_PROFILE";  // with its terminating zero: 12 bytes
    jpeg_saved_marker_ptr pieces[256] = {};
    unsigned count = 0;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 2 || m->data_length < 14 ||
            std::memcmp(m->data, Tag, sizeof Tag) != 0)
            continue;
        const unsigned number = m->data[12];
        const unsigned total = m->data[13];
        if (number == 0 || number > total || (count != 0 && total != count) ||
            pieces[number] != nullptr)
            return {};
        count = total;
        pieces[number] = m;
    }
    std::vector<std::uint8_t> icc;
    for (unsigned i = 1; i <= count; ++i) {
        if (!pieces[i])
            return {};
        icc.insert(icc.end(), pieces[i]->data + 14, pieces[i]->data + pieces[i]->data_length);
    }
    return icc;
}

// libjpeg's refusals of pictures it cannot read in this build, as against damaged ones.
bool IsKindNotRead(int code) {
    return code == JERR_BAD_PRECISION || code == JERR_NOT_COMPILED || code == JERR_ARITH_NOTIMPL ||
           code == JERR_CONVERSION_NOTIMPL;
}

std::optional<PictureHeader> HeaderOf(Decompressor& d, const Input& in, const PixelLimits& limits,
                                      LoadOutcome* why) {
    if (!d.ReadHeader(in, limits.maxBytes)) {
        if (why)
            *why = IsKindNotRead(d.LastError()) ? LoadOutcome::KindNotRead : LoadOutcome::Damaged;
        return std::nullopt;
    }
    auto& c = d.info();
    if (!FitsLimits(c.image_width, c.image_height, limits)) {
        if (why)
            *why = LoadOutcome::TooLarge;
        return std::nullopt;
    }
    PictureHeader h{Codec::Jpeg, static_cast<int>(c.image_width), static_cast<int>(c.image_height),
                    OrientationOf(c)};
    if (SwapsSides(h.orientation))
        std::swap(h.width, h.height);
    return h;
}

}  // namespace

int ReducedDctScale(int width, int height, int targetWidth, int targetHeight) {
    // The largest reduction 1/2, 1/4 or 1/8 that keeps the decoded picture at least twice the
    // target size on both sides, so the area average that follows still sees enough detail.
    if (targetWidth <= 0 || targetHeight <= 0)
        return 1;
    int denom = 1;
    for (int next = 2; next <= 8; next *= 2) {
        const std::int64_t w = (std::int64_t{width} + next - 1) / next;
        const std::int64_t h = (std::int64_t{height} + next - 1) / next;
        if (w < 2 * std::int64_t{targetWidth} || h < 2 * std::int64_t{targetHeight})
            break;
        denom = next;
    }
    return denom;
}

namespace {

struct Destination {
    jpeg_destination_mgr pub;
    ByteSink sink;
    JOCTET buffer[1 << 16];
};

void InitDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = sizeof d->buffer;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    if (!d->sink.Put(d->buffer, sizeof d->buffer))
        ERREXIT(cinfo, JERR_FILE_WRITE);
    InitDestination(cinfo);
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    const std::size_t used = sizeof d->buffer - d->pub.free_in_buffer;
    if (used > 0 && !d->sink.Put(d->buffer, used))
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

class Compressor {
  public:
    Compressor() {
        InstallErrors(err_);
        cinfo_.err = &err_.pub;
        created_ = Create();
    }
    ~Compressor() {
        if (created_)
            jpeg_destroy_compress(&cinfo_);
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    bool Encode(const Picture& picture, int quality, Destination* dest) {
        if (!created_)
            return false;
        if (setjmp(err_.jump))
            return false;
        dest->pub.init_destination = InitDestination;
        dest->pub.empty_output_buffer = EmptyOutputBuffer;
        dest->pub.term_destination = TermDestination;
        cinfo_.dest = &dest->pub;
        cinfo_.image_width = static_cast<JDIMENSION>(picture.width());
        cinfo_.image_height = static_cast<JDIMENSION>(picture.height());
        cinfo_.input_components = 3;
        cinfo_.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo_);
        // Not forced to baseline: low qualities keep their 16-bit tables (an SOF1 frame).
        jpeg_set_quality(&cinfo_, quality, FALSE);
        jpeg_start_compress(&cinfo_, TRUE);
        while (cinfo_.next_scanline < cinfo_.image_height) {
            // libjpeg only reads the rows; its interface predates const.
            JSAMPROW row =
                const_cast<std::uint8_t*>(picture.row(static_cast<int>(cinfo_.next_scanline)));
            jpeg_write_scanlines(&cinfo_, &row, 1);
        }
        jpeg_finish_compress(&cinfo_);
        return true;
    }

  private:
    bool Create() {
        if (setjmp(err_.jump))
            return false;
        jpeg_create_compress(&cinfo_);
        return true;
    }

    jpeg_compress_struct cinfo_{};
    ErrorManager err_{};
    bool created_ = false;
};

}  // namespace

bool SniffJpeg(Bytes data) {
    return data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

std::optional<PictureHeader> ReadJpegHeader(Bytes data, const PixelLimits& limits,
                                            LoadOutcome* why) {
    Decompressor d;
    return HeaderOf(d, Input{data}, limits, why);
}

namespace {

// libjpeg's own memory once the output is planned: its rows and tables, the stream's buffer, and
// a progressive file's coefficients in the packed store. Each block keeps a mask and the nonzero
// values the scale reads (at most three bytes each); a nonzero value costs the file at least a
// bit, so the file's size bounds them too.
std::uint64_t DecoderBytes(const jpeg_decompress_struct& c, const Input& in) {
    std::uint64_t bytes = (std::uint64_t{256} << 10) + (in.stream ? std::uint64_t{64} << 10 : 0) +
                          std::uint64_t{c.output_width} * static_cast<unsigned>(c.num_components) *
                              16 * static_cast<unsigned>(c.max_v_samp_factor);
    if (!c.progressive_mode)
        return bytes;
    std::uint64_t values = 0;
    for (int i = 0; i < c.num_components; ++i) {
        const jpeg_component_info& comp = c.comp_info[i];
        const std::uint64_t blocks = std::uint64_t{comp.width_in_blocks} * comp.height_in_blocks;
        const auto side = static_cast<std::uint64_t>(std::clamp(comp.DCT_scaled_size, 1, 8));
        bytes += blocks * (8 + sizeof(void*));
        values += blocks * side * side;
    }
    return bytes + 3 * std::min(values, in.size() * 8);
}

// Both ways of decoding: whole (no `choose`, or it chooses nothing) or averaged down to the
// chosen size of the upright picture while the rows come in.
std::optional<Picture> Decode(const Input& in, const DecodeOptions& options,
                              const ShrinkChoice* choose) {
    Decompressor d;
    const auto header = HeaderOf(d, in, options.limits, nullptr);
    if (!header)
        return std::nullopt;
    // Sizes asked for speak of the upright picture; the decoder works on the stored one.
    const ShrinkTarget target =
        ChooseShrinkTarget(choose, {header->width, header->height}, header->orientation,
                           {options.targetWidth, options.targetHeight});
    const std::optional<Size>& shrink = target.upright;
    if (shrink && (shrink->width <= 0 || shrink->height <= 0))
        return std::nullopt;
    const int width = shrink ? shrink->width : 0;
    const int height = shrink ? shrink->height : 0;
    auto& c = d.info();
    const bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
    const bool swap = SwapsSides(header->orientation);
    const int targetWidth = target.stored.width;
    const int targetHeight = target.stored.height;
    const auto denom = static_cast<unsigned>(ReducedDctScale(static_cast<int>(c.image_width),
                                                             static_cast<int>(c.image_height),
                                                             targetWidth, targetHeight));
    if (!d.PlanOutput(cmyk ? JCS_CMYK : JCS_RGB, denom) || c.output_components != (cmyk ? 4 : 3))
        return std::nullopt;
    // Huffman codes are at least one bit long, so every MCU costs at least a bit. A file with
    // fewer bits is cut so early that all but a sliver would be grey fill; refusing it here keeps
    // a few hundred bytes from claiming a gigabyte of pixels and seconds of decoding.
    const std::uint64_t mcus = std::uint64_t{c.total_iMCU_rows} *
                               ((std::uint64_t{c.image_width} + 8u * c.max_h_samp_factor - 1) /
                                (8u * c.max_h_samp_factor));
    if (!c.arith_code && in.size() * 8 < mcus)
        return std::nullopt;
    const int outWidth = static_cast<int>(c.output_width);
    const int outHeight = static_cast<int>(c.output_height);
    const bool turned = header->orientation != 1;
    const int handedWidth = width > 0 ? width : swap ? outHeight : outWidth;
    const int handedHeight = width > 0 ? height : swap ? outWidth : outHeight;
    const std::uint64_t handed = width > 0 ? AreaScaler::Cost(outWidth, targetWidth, targetHeight) +
                                                 std::uint64_t{c.output_width} * 3
                                           : PictureBytes(c.output_width, c.output_height);
    // Turning the picture upright takes a second one of its size.
    if (!ReserveDecode(
            options,
            DecoderBytes(c, in) + handed + (turned ? PictureBytes(handedWidth, handedHeight) : 0),
            handedWidth, handedHeight))
        return std::nullopt;
    std::vector<std::uint8_t> cmykRow(cmyk ? std::size_t{c.output_width} * 4 : 0);
    // A CMYK picture's profile is used here, on the rows as they come (at the reduced DCT scale
    // when shrinking), since the copy's RGB cannot carry CMYK; an RGB or grey one is handed to
    // the caller, who converts the copy's pixels once they are scaled.
    std::vector<std::uint8_t> icc = IccProfileOf(c);
    std::optional<CmykToSrgb> cmykProfile;
    if (cmyk && !icc.empty())
        cmykProfile = CmykToSrgb::Make(icc, c.saw_Adobe_marker);
    const CmykToSrgb* profile = cmykProfile ? &*cmykProfile : nullptr;
    std::optional<Picture> pic;
    if (width > 0) {
        auto scaler =
            AreaScaler::Make(outWidth, outHeight, targetWidth, targetHeight, options.limits);
        std::vector<std::uint8_t> row(std::size_t{c.output_width} * 3);
        if (!scaler ||
            !d.ReadAll(nullptr, 0, cmyk ? cmykRow.data() : nullptr, row.data(), &*scaler, profile))
            return std::nullopt;
        pic = scaler->Finish();
    } else {
        pic = Picture::Make(outWidth, outHeight);
        if (!pic || !d.ReadAll(pic->data(), pic->stride(), cmyk ? cmykRow.data() : nullptr, nullptr,
                               nullptr, profile))
            return std::nullopt;
    }
    if (pic && options.iccProfile && !cmyk && !icc.empty())
        *options.iccProfile = std::move(icc);
    if (pic && options.cutShort && d.CutShort())
        *options.cutShort = true;
    if (!pic || header->orientation == 1)
        return pic;
    return OrientUpright(std::move(*pic), header->orientation);
}

}  // namespace

std::optional<Picture> DecodeJpeg(Bytes data, const DecodeOptions& options) {
    return Decode(Input{data}, options, nullptr);
}

std::optional<Picture> DecodeJpegShrunk(Bytes data, const ShrinkChoice& choose,
                                        const DecodeOptions& options) {
    return Decode(Input{data}, options, &choose);
}

std::optional<Picture> DecodeJpegStreamed(const ByteStream& in, const ShrinkChoice* choose,
                                          const DecodeOptions& options) {
    if (!in.read)
        return std::nullopt;
    return Decode(Input{{}, &in}, options, choose);
}

bool EncodeJpeg(const Picture& picture, int qualityStep, ByteSink sink) {
    if (picture.empty())
        return false;
    const int step = qualityStep < 0 ? 0 : qualityStep > 10 ? 10 : qualityStep;
    auto dest = std::make_unique<Destination>();
    dest->sink = sink;
    Compressor c;
    return c.Encode(picture, 10 * step, dest.get());
}

LibraryVersion JpegLibraryVersion() {
    // jconfig.h names the version as bare numbers, 2.1.5, made a string here.
#define PQ_JPEG_TEXT(x) #x
#define PQ_JPEG_VERSION_TEXT(x) PQ_JPEG_TEXT(x)
    return {"libjpeg-turbo", PQ_JPEG_VERSION_TEXT(LIBJPEG_TURBO_VERSION)};
#undef PQ_JPEG_VERSION_TEXT
#undef PQ_JPEG_TEXT
}

}  // namespace image
