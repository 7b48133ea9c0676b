// The tests' driver over the fake back end: what the fake holds of a window or a message box, and
// the user's doings handed to the fake's queued input, taken by the thread that serves the window
// before the call returns, as the real drivers' input is. Only what a fake can answer is here: a
// test that asks for looks, fonts, focus or keys does not link against it.
#include "tests/ui/driver.h"

#include "tests/support/system.h"
#include "tests/ui/fake/fake.h"
#include "ui/core.h"

#include <algorithm>

namespace ui::testing {

using namespace ui::detail;

namespace {

// Runs `doing` on the thread that serves the gadget's window and has that thread take the input
// it queued, as the window system delivers a user's input there; nothing when no such gadget is
// open.
template <class Doing>
void OnGadgetsThread(int gadget, Doing doing) {
    const std::thread::id server = ServerOfGadget(gadget);
    if (server == std::thread::id())
        return;
    OnThread(server, [&]() {
        if (doing())
            ServePending();
    });
}

bool IsKind(int gadget, detail::Kind kind) {
    return OnMain([&]() {
        RegistryLock lock(RegistryMutex());
        const Gadget* g = Find(gadget);
        return g && g->kind == kind;
    });
}

// How the fake serves windows, chosen before the layer starts: by the thread that opens them (as
// with Win32) when PQ_FAKE_SERVING is "opening-thread", else by the main thread (as with Qt). The
// build runs the program's rules both ways.
const bool servingChosen = [] {
    if (platform::testing::Environment("PQ_FAKE_SERVING") == "opening-thread")
        fake::SetServing(fake::Serving::OpeningThread);
    return true;
}();

}  // namespace

bool IsGadgetEnabled(int gadget) {
    const fake::GadgetRecord g = fake::Gadget(gadget);
    return g.found && g.enabled;
}

int CountGadgetItems(int gadget) {
    return IsKind(gadget, detail::Kind::List) ? static_cast<int>(fake::Gadget(gadget).lines.size())
                                              : 0;
}

std::string GetGadgetItemText(int gadget, int index) {
    if (!IsKind(gadget, detail::Kind::List))
        return {};
    const std::vector<std::string> lines = fake::Gadget(gadget).lines;
    return index >= 0 && index < static_cast<int>(lines.size())
               ? lines[static_cast<std::size_t>(index)]
               : std::string();
}

std::string GetWindowTitle(int window) {
    return fake::Window(window).title;
}

// The fake places no window and draws no frame: it shows what the core asked for, where no
// position is known.
WindowLook LookOfWindow(int window) {
    const fake::WindowRecord w = fake::Window(window);
    WindowLook look;
    look.open = w.open;
    look.visible = w.open;
    look.closeBox = w.open && w.frame == FrameCloseBox;
    look.client.width = w.clientWidth;
    look.client.height = w.clientHeight;
    look.contentWidth = w.clientWidth;
    look.contentHeight = w.clientHeight;
    return look;
}

void Click(int gadget) {
    OnGadgetsThread(gadget, [&]() { return fake::Click(gadget); });
}

// Each key press inserts its character at the cursor, which a text set by the program leaves at
// the start, and is reported as a change.
void Type(int gadget, const std::string& text) {
    if (!IsKind(gadget, detail::Kind::String))
        return;
    OnGadgetsThread(gadget, [&]() {
        const std::string after = fake::Gadget(gadget).text;
        std::string typed;
        bool queued = false;
        for (std::size_t i = 0; i < text.size();) {
            // One UTF-8 character a key press.
            std::size_t length = 1;
            while (i + length < text.size() &&
                   (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
                ++length;
            typed += text.substr(i, length);
            i += length;
            queued = fake::Edit(gadget, typed + after) || queued;
        }
        return queued;
    });
}

void MoveTrackBar(int gadget, int value) {
    if (!IsKind(gadget, detail::Kind::TrackBar))
        return;
    OnGadgetsThread(gadget, [&]() { return fake::Move(gadget, value); });
}

void RequestClose(int window) {
    const std::thread::id server = ServerOfWindow(window);
    if (server == std::thread::id())
        return;
    OnThread(server, [&]() {
        if (fake::RequestClose(window))
            ServePending();
    });
}

bool ModalWindowOpen() {
    const std::vector<fake::Box> boxes = fake::OpenBoxes();
    return std::any_of(boxes.begin(), boxes.end(), [](const fake::Box& box) { return box.nested; });
}

// A modal box blocks every other window's input, as the toolkits' modal loops do.
void UserClick(int gadget) {
    if (!ModalWindowOpen())
        Click(gadget);
}

// The fake draws nothing: no font is known and no sign is shown; the icon is the one asked for.
std::vector<MessageBoxInfo> OpenMessageBoxes() {
    std::vector<MessageBoxInfo> boxes;
    for (const fake::Box& box : fake::OpenBoxes())
        boxes.push_back({box.title, box.text, FontInfo{}, false, box.icon});
    return boxes;
}

}  // namespace ui::testing
