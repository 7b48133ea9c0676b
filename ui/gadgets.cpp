// The gadgets: creation in a thread's current window, option groups, their texts, states, fonts
// and list lines. What each kind shows is the back end's; which text and state it holds is here.
#include "ui/backend.h"
#include "ui/core.h"
#include "ui/gui.h"

#include <algorithm>

namespace ui::detail {
namespace {

// On the thread that serves the gadget's window.
void DestroyGadget(int number) {
    // Takes the registry lock itself for the lookup and the erase.
    RegistryLock lock(RegistryMutex());
    auto it = S().gadgets.find(number);
    if (it == S().gadgets.end())
        return;
    // Out of the table first: the focus leaving the dying gadget must not report anything.
    const Native native = it->second.native;
    S().gadgets.erase(it);
    backend::DestroyGadget(native);
}

// Creates a gadget in the caller's current window and files it under its number; on the thread
// that serves that window.
void Create(std::thread::id caller, backend::GadgetSpec spec) {
    // The lock is held from the lookup of the current window to the filing of the gadget, so the
    // checks below still hold when it is filed.
    RegistryLock lock(RegistryMutex());
    auto current = S().currentWindow.find(caller);
    // A thread with no current window creates nothing.
    if (current == S().currentWindow.end())
        return;
    const int window = current->second;
    Window* win = FindWindow(window);
    // Checked again here because the window may have closed or changed between CreateOnServer's
    // lookup and this run on the serving thread.
    if (!win || win->server != std::this_thread::get_id())
        return;
    if (ServerOfGadget(spec.number) != std::thread::id() &&
        ServerOfGadget(spec.number) != win->server)
        return;  // made again meanwhile in another thread's window
    // An older gadget of the same number, served by this thread, is replaced.
    DestroyGadget(spec.number);

    Gadget g;
    g.kind = spec.kind;
    g.window = window;
    g.flags = spec.flags;
    g.text = spec.text;
    g.minimum = spec.minimum;
    g.maximum = spec.maximum;
    // Consecutive option gadgets in one window share a group, and any other kind in between ends
    // it: option, option, button, option give groups n, n, n+1.
    if (spec.kind == Kind::Option) {
        if (!win->lastWasOption)
            win->group = S().nextGroup++;
        g.group = win->group;
    }
    win->lastWasOption = spec.kind == Kind::Option;
    // A string gadget's text goes to the back end as given; every other kind has its line breaks
    // converted by LineBreaks first.
    if (spec.kind != Kind::String)
        spec.text = LineBreaks(spec.text);
    // Filed before the back end makes it, so that whatever it reports finds the gadget.
    const int number = spec.number;
    S().gadgets[number] = std::move(g);
    const Native native = backend::CreateGadget(win->native, spec);
    // A failed back-end creation leaves no entry for the number, and the older gadget of that
    // number is already gone.
    if (native)
        S().gadgets[number].native = native;
    else
        S().gadgets.erase(number);
}

// The caller's id is taken here because Create runs on the window's serving thread and must know
// whose current window to use.
void CreateOnServer(backend::GadgetSpec spec) {
    const auto caller = std::this_thread::get_id();
    std::thread::id server;
    {
        RegistryLock lock(RegistryMutex());
        auto current = S().currentWindow.find(caller);
        if (current == S().currentWindow.end())
            return;
        // The lock is released before the hop, so Create can take it on the serving thread.
        server = ServerOfWindow(current->second);
    }
    if (server == std::thread::id())
        return;
    // A gadget of that number in another thread's window goes first, on that thread.
    const std::thread::id old = ServerOfGadget(spec.number);
    // A default id means there is no gadget of that number; a gadget served by the same thread is
    // left for Create to replace.
    if (old != std::thread::id() && old != server) {
        WithGadget(spec.number, [&spec](Gadget* g) {
            if (g)
                DestroyGadget(spec.number);
        });
    }
    // The spec moves into Create, which checks the window again.
    OnThread(server, [&]() { Create(caller, std::move(spec)); });
}

// Text and flags default to empty and 0 for kinds that take none.
backend::GadgetSpec Spec(int gadget, Kind kind, int x, int y, int width, int height,
                         std::string text = {}, int flags = 0) {
    backend::GadgetSpec spec;
    spec.number = gadget;
    spec.kind = kind;
    spec.x = x;
    spec.y = y;
    spec.width = width;
    spec.height = height;
    spec.text = std::move(text);
    spec.flags = flags;
    return spec;
}

// The kinds whose text the registry keeps and shows through LineBreaks.
bool LabelLike(Kind kind) {
    return kind == Kind::Text || kind == Kind::Frame || kind == Kind::Option ||
           kind == Kind::Button || kind == Kind::CheckBox;
}

}  // namespace
}  // namespace ui::detail

namespace ui {

using namespace ui::detail;

void TextGadget(int gadget, int x, int y, int width, int height, const std::string& text,
                int flags) {
    CreateOnServer(Spec(gadget, Kind::Text, x, y, width, height, text, flags));
}

void FrameGadget(int gadget, int x, int y, int width, int height, const std::string& text) {
    CreateOnServer(Spec(gadget, Kind::Frame, x, y, width, height, text));
}

void OptionGadget(int gadget, int x, int y, int width, int height, const std::string& text) {
    CreateOnServer(Spec(gadget, Kind::Option, x, y, width, height, text));
}

void ButtonGadget(int gadget, int x, int y, int width, int height, const std::string& text,
                  int flags) {
    CreateOnServer(Spec(gadget, Kind::Button, x, y, width, height, text, flags));
}

void StringGadget(int gadget, int x, int y, int width, int height, const std::string& text) {
    CreateOnServer(Spec(gadget, Kind::String, x, y, width, height, text));
}

void CheckBoxGadget(int gadget, int x, int y, int width, int height, const std::string& text) {
    CreateOnServer(Spec(gadget, Kind::CheckBox, x, y, width, height, text));
}

void TrackBarGadget(int gadget, int x, int y, int width, int height, int minimum, int maximum,
                    int flags) {
    auto spec = Spec(gadget, Kind::TrackBar, x, y, width, height, {}, flags);
    // Both ends are clamped to 0..10000 and the maximum is raised to the minimum: (-5, 20000)
    // gives 0..10000, and (300, 100) gives 300..300.
    spec.minimum = std::clamp(minimum, 0, 10000);
    spec.maximum = std::max(spec.minimum, std::clamp(maximum, 0, 10000));
    CreateOnServer(std::move(spec));
}

void ListGadget(int gadget, int x, int y, int width, int height) {
    CreateOnServer(Spec(gadget, Kind::List, x, y, width, height));
}

void ImageGadget(int gadget, int x, int y, int width, int height, PixelView pixels) {
    auto spec = Spec(gadget, Kind::Image, x, y, width, height);
    spec.pixels = pixels;  // copied by the back end on the window's thread while this one waits
    CreateOnServer(std::move(spec));
}

void FolderTreeGadget(int gadget, int x, int y, int width, int height) {
    CreateOnServer(Spec(gadget, Kind::FolderTree, x, y, width, height));
}

std::string GetGadgetText(int gadget) {
    // Edited or selected texts come from the back end, while label-like kinds return the text as
    // it was set, before LineBreaks; an unknown gadget gives an empty string.
    return WithGadget(gadget, [&](const Gadget* g) -> std::string {
        if (!g)
            return {};
        switch (g->kind) {
            case Kind::String:
            case Kind::FolderTree:
            case Kind::List:
                return backend::GadgetText(g->native, g->kind);
            case Kind::TrackBar:
            case Kind::Image:
                return {};
            default:
                return g->text;
        }
    });
}

void SetGadgetText(int gadget, const std::string& text) {
    WithGadget(gadget, [&](Gadget* g) {
        if (!g)
            return;
        // Only label-like kinds keep the text. A string field or folder tree gets it unconverted
        // and unstored, and other kinds ignore it.
        if (LabelLike(g->kind)) {
            g->text = text;
            backend::SetGadgetText(g->native, g->kind, LineBreaks(text));
        } else if (g->kind == Kind::String || g->kind == Kind::FolderTree) {
            backend::SetGadgetText(g->native, g->kind, text);
        }
    });
}

int GetGadgetState(int gadget) {
    // Only kinds with a state ask the back end; every other kind, and an unknown gadget, give 0.
    return WithGadget(gadget, [&](const Gadget* g) {
        if (!g)
            return 0;
        switch (g->kind) {
            case Kind::Option:
            case Kind::CheckBox:
            case Kind::TrackBar:
            case Kind::List:
                return backend::GadgetState(g->native, g->kind);
            default:
                return 0;
        }
    });
}

void SetGadgetState(int gadget, int state) {
    WithGadget(gadget, [&](const Gadget* g) {
        if (!g)
            return;
        // SetOption takes care of the option's group. A check box gets 0 or 1, a track bar is
        // clamped to the range stored at creation, and a list row is passed on unchanged.
        switch (g->kind) {
            case Kind::Option:
                SetOption(gadget, state != 0);
                break;
            case Kind::CheckBox:
                backend::SetGadgetState(g->native, g->kind, state != 0 ? 1 : 0);
                break;
            case Kind::TrackBar:
                backend::SetGadgetState(g->native, g->kind,
                                        std::clamp(state, g->minimum, g->maximum));
                break;
            case Kind::List:
                backend::SetGadgetState(g->native, g->kind, state);
                break;
            default:
                break;
        }
    });
}

void DisableGadget(int gadget, bool disabled) {
    WithGadget(gadget, [&](const Gadget* g) {
        // An unknown number does nothing.
        if (g)
            backend::EnableGadget(g->native, !disabled);
    });
}

void AddGadgetItems(int gadget, int position, const std::vector<std::string>& lines) {
    WithGadget(gadget, [&](const Gadget* g) {
        // Only list gadgets take lines, and each line's breaks are converted before the back end
        // inserts them at position.
        if (!g || g->kind != Kind::List)
            return;
        std::vector<std::string> shown;
        shown.reserve(lines.size());
        for (const std::string& line : lines)
            shown.push_back(LineBreaks(line));
        backend::AddListLines(g->native, shown, position);
    });
}

bool LoadFont(int font, const std::string& face, double points, bool bold) {
    // Zero or negative sizes are refused before the lock. A font of the same number is replaced,
    // and no back-end call is made here.
    if (points <= 0)
        return false;
    // The registry's alone: a gadget's thread makes the font when the gadget gets it.
    RegistryLock lock(RegistryMutex());
    S().fonts[font] = FontSpec{face, points, bold};
    return true;
}

void SetGadgetFont(int gadget, int font) {
    WithGadget(gadget, [&](Gadget* g) {
        // Both the gadget and the font number must be known; the number is recorded on the gadget
        // and the font handed to the back end.
        auto f = S().fonts.find(font);
        if (!g || f == S().fonts.end())
            return;
        g->font = font;
        backend::SetGadgetFont(g->native, f->second);
    });
}

}  // namespace ui
