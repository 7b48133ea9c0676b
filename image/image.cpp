// The picture slots that the preview works on, over the engine in codec.h. A worker thread and the
// main thread may use slots at once; each slot has its own lock, so work on one slot does not
// hold up another.
#include "image/image.h"

#include <array>
#include <mutex>

#include "image/codec.h"
#include "platform/files.h"

namespace {

struct Slot {
    std::mutex mutex;
    Picture picture;
};

constexpr int SlotCount = 10;
std::array<Slot, SlotCount> Slots;

Slot* SlotOf(int slot) {
    return slot >= 0 && slot < SlotCount ? &Slots[static_cast<std::size_t>(slot)] : nullptr;
}

}  // namespace

int LoadPicture(int slot, const std::string& path) {
    if (!StorePicture(slot, Picture()))
        return 0;
    const auto bytes = platform::ReadWholeFile(path, image::MaxFileBytes());
    if (!bytes)
        return 0;
    auto picture = image::DecodePicture(
        image::Bytes(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!picture)
        return 0;
    return StorePicture(slot, std::move(*picture)) ? 1 : 0;
}

bool StorePicture(int slot, Picture picture) {
    Slot* s = SlotOf(slot);
    if (!s)
        return false;
    std::lock_guard lock(s->mutex);
    s->picture = std::move(picture);
    return true;
}

const Picture* SlotPicture(int slot) {
    Slot* s = SlotOf(slot);
    if (!s)
        return nullptr;
    std::lock_guard lock(s->mutex);
    return s->picture.empty() ? nullptr : &s->picture;
}
