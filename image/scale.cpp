// The two scalers: an area average in two separable passes (source rows into a row
// accumulator, then across the columns), able to take its source row by row, and a nearest
// pixel copy.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "image/codec.h"
#include "image/scale.h"

namespace image {

namespace {

template <typename T>
std::unique_ptr<T[]> Allocate(std::size_t n) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

// Which source pixels each target pixel of one axis covers, and by how much. In units where a
// source pixel is D long and a target pixel S long (S, D the source and target sizes), target
// t covers [t*S, (t+1)*S); the overlap with each source pixel divided by S is its weight.
template <typename T>
struct Taps {
    std::unique_ptr<int[]> first;  // first source pixel of each target pixel
    std::unique_ptr<int[]> count;
    std::unique_ptr<T[]> weights;  // all weights, target after target

    bool Make(int source, int target) {
        const std::int64_t s = source;
        const std::int64_t d = target;
        first = Allocate<int>(static_cast<std::size_t>(target));
        count = Allocate<int>(static_cast<std::size_t>(target));
        weights = Allocate<T>(static_cast<std::size_t>(s + d));
        if (!first || !count || !weights)
            return false;
        std::size_t k = 0;
        for (std::int64_t t = 0; t < d; ++t) {
            const std::int64_t lo = t * s;
            const std::int64_t hi = lo + s;
            const std::int64_t j0 = lo / d;
            const std::int64_t j1 = (hi - 1) / d;
            first[t] = static_cast<int>(j0);
            count[t] = static_cast<int>(j1 - j0 + 1);
            for (std::int64_t j = j0; j <= j1; ++j) {
                const std::int64_t overlap = std::min(hi, (j + 1) * d) - std::max(lo, j * d);
                weights[k++] = static_cast<T>(overlap) / static_cast<T>(s);
            }
        }
        return true;
    }
};

template <typename T>
void AddRow(T* acc, const std::uint8_t* row, std::size_t n, T weight, bool fresh) {
    if (fresh) {
        for (std::size_t i = 0; i < n; ++i)
            acc[i] = weight * static_cast<T>(row[i]);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            acc[i] += weight * static_cast<T>(row[i]);
    }
}

// The single-precision row sum is the hot loop of every shrink; where the processor has AVX2 it
// runs eight lanes wide. Each scaler asks the processor once when it is made (a load-time
// resolver would run before a sanitizer's runtime is ready).
using AddRowFloatFn = void (*)(float*, const std::uint8_t*, std::size_t, float, bool);

void AddRowFloat(float* acc, const std::uint8_t* row, std::size_t n, float weight, bool fresh) {
    AddRow(acc, row, n, weight, fresh);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void AddRowFloatAvx2(float* acc, const std::uint8_t* row,
                                                     std::size_t n, float weight, bool fresh) {
    AddRow(acc, row, n, weight, fresh);
}
#endif

AddRowFloatFn ChooseAddRowFloat() {
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx2"))
        return AddRowFloatAvx2;
#endif
    return AddRowFloat;
}

template <typename T>
void AverageColumns(const T* acc, const Taps<T>& taps, int width, std::uint8_t* out) {
    const T* w = taps.weights.get();
    for (int x = 0; x < width; ++x) {
        const T* src = acc + 3 * static_cast<std::size_t>(taps.first[x]);
        T r = 0, g = 0, b = 0;
        for (int k = 0, n = taps.count[x]; k < n; ++k, src += 3) {
            const T wk = w[k];
            r += wk * src[0];
            g += wk * src[1];
            b += wk * src[2];
        }
        w += taps.count[x];
        // Sums of weighted bytes stay within 0..255 up to rounding.
        out[3 * x] = static_cast<std::uint8_t>(std::min<T>(r + T(0.5), 255));
        out[3 * x + 1] = static_cast<std::uint8_t>(std::min<T>(g + T(0.5), 255));
        out[3 * x + 2] = static_cast<std::uint8_t>(std::min<T>(b + T(0.5), 255));
    }
}

#if defined(__GNUC__)
// Across the columns, a pixel's three sums travel together in one four-lane vector: each tap
// reads four floats (the fourth belongs to the next pixel, or to one float of padding after the
// row) and the fourth lane is dropped.
using Float4 = float __attribute__((vector_size(16)));

void AverageColumns(const float* acc, const Taps<float>& taps, int width, std::uint8_t* out) {
    const float* w = taps.weights.get();
    for (int x = 0; x < width; ++x) {
        const float* src = acc + 3 * static_cast<std::size_t>(taps.first[x]);
        Float4 sum = {0, 0, 0, 0};
        for (int k = 0, n = taps.count[x]; k < n; ++k, src += 3) {
            Float4 v;
            std::memcpy(&v, src, sizeof v);
            sum += w[k] * v;
        }
        w += taps.count[x];
        out[3 * x] = static_cast<std::uint8_t>(std::min(sum[0] + 0.5f, 255.0f));
        out[3 * x + 1] = static_cast<std::uint8_t>(std::min(sum[1] + 0.5f, 255.0f));
        out[3 * x + 2] = static_cast<std::uint8_t>(std::min(sum[2] + 0.5f, 255.0f));
    }
}
#endif

}  // namespace

struct AreaScaler::State {
    int sourceWidth = 0;
    int sourceHeight = 0;
    int rowsIn = 0;     // source rows pushed so far
    bool fresh = true;  // the accumulator holds nothing of the current target row yet
    int targetRow = 0;  // the target row being gathered
    // Single precision keeps sums exact to well within rounding for reductions up to a few
    // thousand pixels into one; beyond that the sums run in double.
    bool wide = false;
    AddRowFloatFn addRowFloat = ChooseAddRowFloat();
    Taps<float> columnsF;
    Taps<double> columnsD;
    std::unique_ptr<float[]> accF;
    std::unique_ptr<double[]> accD;
    Picture out;

    template <typename T>
    void Push(T* acc, const Taps<T>& columns, const std::uint8_t* rgb) {
        const std::int64_t s = sourceHeight;
        const std::int64_t d = out.height();
        const std::int64_t j = rowsIn;
        const std::int64_t rowLo = j * d;
        const std::int64_t rowHi = rowLo + d;
        const std::size_t n = static_cast<std::size_t>(sourceWidth) * 3;
        // A source row meets one or two target rows when shrinking, and many when enlarging.
        while (targetRow < out.height()) {
            const std::int64_t lo = targetRow * s;
            const std::int64_t hi = lo + s;
            if (lo >= rowHi)
                break;
            const std::int64_t overlap = std::min(hi, rowHi) - std::max(lo, rowLo);
            const T weight = static_cast<T>(overlap) / static_cast<T>(s);
            if constexpr (std::is_same_v<T, float>)
                addRowFloat(acc, rgb, n, weight, fresh);
            else
                AddRow(acc, rgb, n, weight, fresh);
            fresh = false;
            if (hi > rowHi)
                break;  // the target row goes on into the next source row
            AverageColumns(acc, columns, out.width(), out.row(targetRow));
            ++targetRow;
            fresh = true;
        }
    }
};

std::uint64_t AreaScaler::Cost(int sourceWidth, int width, int height) {
    // The picture, a row accumulator of doubles at most, and the column taps.
    const std::uint64_t source = sourceWidth > 0 ? static_cast<std::uint64_t>(sourceWidth) : 0;
    const std::uint64_t target = width > 0 ? static_cast<std::uint64_t>(width) : 0;
    return PictureBytes(target, height > 0 ? static_cast<std::uint64_t>(height) : 0) +
           source * 3 * sizeof(double) + (source + target) * sizeof(double) +
           target * 2 * sizeof(int) + 256;
}

std::optional<AreaScaler> AreaScaler::Make(int sourceWidth, int sourceHeight, int width, int height,
                                           const PixelLimits& limits) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || !FitsLimits(width, height, limits))
        return std::nullopt;
    auto state = std::unique_ptr<State>(new (std::nothrow) State);
    if (!state)
        return std::nullopt;
    state->sourceWidth = sourceWidth;
    state->sourceHeight = sourceHeight;
    auto out = Picture::Make(width, height);
    if (!out)
        return std::nullopt;
    state->out = std::move(*out);
    state->wide = sourceWidth / width > 4096 || sourceHeight / height > 4096;
    const std::size_t n = static_cast<std::size_t>(sourceWidth) * 3;
    if (state->wide) {
        state->accD = Allocate<double>(n);
        if (!state->accD || !state->columnsD.Make(sourceWidth, width))
            return std::nullopt;
    } else {
        state->accF = Allocate<float>(n + 1);  // one float of padding for the vector reads
        if (state->accF)
            state->accF[n] = 0;
        if (!state->accF || !state->columnsF.Make(sourceWidth, width))
            return std::nullopt;
    }
    return AreaScaler(state.release());
}

AreaScaler::AreaScaler(AreaScaler&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)) {}

AreaScaler& AreaScaler::operator=(AreaScaler&& other) noexcept {
    if (this != &other) {
        delete state_;
        state_ = std::exchange(other.state_, nullptr);
    }
    return *this;
}

AreaScaler::~AreaScaler() {
    delete state_;
}

void AreaScaler::PushRow(const std::uint8_t* rgb) {
    if (!state_ || state_->rowsIn >= state_->sourceHeight)
        return;
    if (state_->wide)
        state_->Push(state_->accD.get(), state_->columnsD, rgb);
    else
        state_->Push(state_->accF.get(), state_->columnsF, rgb);
    ++state_->rowsIn;
}

std::optional<Picture> AreaScaler::Finish() {
    if (!state_ || state_->rowsIn != state_->sourceHeight)
        return std::nullopt;
    Picture out = std::move(state_->out);
    delete state_;
    state_ = nullptr;
    return out;
}

std::optional<Picture> ScaleSmooth(const Picture& source, int width, int height,
                                   const PixelLimits& limits) {
    if (source.empty())
        return std::nullopt;
    auto scaler = AreaScaler::Make(source.width(), source.height(), width, height, limits);
    if (!scaler)
        return std::nullopt;
    for (int y = 0; y < source.height(); ++y)
        scaler->PushRow(source.row(y));
    return scaler->Finish();
}

std::optional<Picture> ScaleRaw(const Picture& source, int width, int height,
                                const PixelLimits& limits) {
    if (source.empty() || !FitsLimits(width, height, limits))
        return std::nullopt;
    auto out = Picture::Make(width, height);
    auto columns = Allocate<std::size_t>(static_cast<std::size_t>(width));
    if (!out || !columns)
        return std::nullopt;
    // The source pixel under the centre of target pixel t is floor((t + 1/2) * S / D).
    auto centre = [](std::int64_t t, std::int64_t s, std::int64_t d) {
        return (2 * t + 1) * s / (2 * d);
    };
    for (int x = 0; x < width; ++x)
        columns[x] = 3 * static_cast<std::size_t>(centre(x, source.width(), width));
    std::int64_t previous = -1;
    for (int y = 0; y < height; ++y) {
        const std::int64_t sy = centre(y, source.height(), height);
        std::uint8_t* dst = out->row(y);
        if (sy == previous) {  // enlarging: the row above came from the same source row
            std::memcpy(dst, out->row(y - 1), out->stride());
            continue;
        }
        const std::uint8_t* src = source.row(static_cast<int>(sy));
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = src + columns[x];
            dst[3 * x] = p[0];
            dst[3 * x + 1] = p[1];
            dst[3 * x + 2] = p[2];
        }
        previous = sy;
    }
    return out;
}

}  // namespace image
