// An 8-bit RGB picture in one owned block of memory: the value type every picture slot,
// codec and scaler works on, and that the preview hands to Qt as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

// The three formats pictures are written in.
enum class PictureFormat { Bmp, Jpeg, Png };

class Picture {
  public:
    // The value of every channel of a pixel no data reached.
    static constexpr std::uint8_t Grey = 128;

    Picture() = default;

    // A new picture is mid-grey (128, 128, 128): whatever a decoder leaves unwritten, because the
    // data ended or a library wrote less than it was asked to, is grey in the copy and the same
    // on every run. Returns nothing when a side is not positive or the memory cannot be had;
    // callers check their limits before asking.
    static std::optional<Picture> Make(int width, int height) {
        if (width <= 0 || height <= 0)
            return std::nullopt;
        const std::size_t bytes =
            static_cast<std::size_t>(width) * 3u * static_cast<std::size_t>(height);
        std::unique_ptr<std::uint8_t[]> px(new (std::nothrow) std::uint8_t[bytes]);
        if (!px)
            return std::nullopt;
        std::memset(px.get(), Grey, bytes);
        Picture p;
        p.width_ = width;
        p.height_ = height;
        p.pixels_ = std::move(px);
        return p;
    }

    bool empty() const { return !pixels_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Rows are packed: 3 bytes per pixel (R, G, B), no padding.
    std::size_t stride() const { return static_cast<std::size_t>(width_) * 3u; }
    std::size_t byteSize() const { return stride() * static_cast<std::size_t>(height_); }
    std::uint8_t* data() { return pixels_.get(); }
    const std::uint8_t* data() const { return pixels_.get(); }
    std::uint8_t* row(int y) { return pixels_.get() + stride() * static_cast<std::size_t>(y); }
    const std::uint8_t* row(int y) const {
        return pixels_.get() + stride() * static_cast<std::size_t>(y);
    }

  private:
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<std::uint8_t[]> pixels_;
};
