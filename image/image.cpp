// The picture slots that the resize job and the preview work on, over the engine in codec.h.
// A worker thread and the main thread may use slots at once; each slot has its own lock, so a
// long scale in one slot does not hold up a load into another.
#include "image/image.h"
#include "image/testing.h"

#include <array>
#include <mutex>

#include "image/codec.h"
#include "image/scale.h"
#include "platform/files.h"

namespace {

struct Slot {
    std::mutex mutex;
    Picture picture;
};

constexpr int SlotCount = 10;
std::array<Slot, SlotCount> Slots;

// Size of the picture last loaded or scaled, in any slot.
std::mutex LastSizeMutex;
int LastWidth = 0;
int LastHeight = 0;

Slot* SlotOf(int slot) {
    return slot >= 0 && slot < SlotCount ? &Slots[static_cast<std::size_t>(slot)] : nullptr;
}

void RememberSize(const Picture& p) {
    std::lock_guard lock(LastSizeMutex);
    LastWidth = p.width();
    LastHeight = p.height();
}

}  // namespace

int LoadPicture(int slot, const std::string& path) {
    Slot* s = SlotOf(slot);
    if (!s)
        return 0;
    {
        std::lock_guard lock(s->mutex);
        s->picture = Picture();
    }
    const auto bytes = platform::ReadWholeFile(path, image::MaxFileBytes());
    if (!bytes)
        return 0;
    auto picture = image::DecodePicture(
        image::Bytes(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!picture)
        return 0;
    RememberSize(*picture);
    std::lock_guard lock(s->mutex);
    s->picture = std::move(*picture);
    return 1;
}

int PictureWidth() {
    std::lock_guard lock(LastSizeMutex);
    return LastWidth;
}

int PictureHeight() {
    std::lock_guard lock(LastSizeMutex);
    return LastHeight;
}

int ScalePicture(int slot, int width, int height, int mode) {
    Slot* s = SlotOf(slot);
    if (!s)
        return 0;
    std::lock_guard lock(s->mutex);
    if (s->picture.empty())
        return 0;
    if (width == s->picture.width() && height == s->picture.height()) {
        RememberSize(s->picture);
        return 1;
    }
    auto scaled = mode == 1 ? image::ScaleRaw(s->picture, width, height)
                            : image::ScaleSmooth(s->picture, width, height);
    if (!scaled)
        return 0;
    s->picture = std::move(*scaled);
    RememberSize(s->picture);
    return 1;
}

int SavePicture(int slot, const std::string& path, PictureFormat format, int qualityStep) {
    Slot* s = SlotOf(slot);
    if (!s)
        return 0;
    std::lock_guard lock(s->mutex);
    if (s->picture.empty())
        return 0;
    return image::EncodeFile(s->picture, format, qualityStep, path) ? 1 : 0;
}

const Picture* SlotPicture(int slot) {
    Slot* s = SlotOf(slot);
    if (!s)
        return nullptr;
    std::lock_guard lock(s->mutex);
    return s->picture.empty() ? nullptr : &s->picture;
}
