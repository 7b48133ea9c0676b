// The tests' view of the window layer that reads only the core's registry, the same for every
// back end, and its watch on closing windows; each back end's testing file adds what only its
// toolkit can tell.
#include "ui/testing.h"

#include "ui/core.h"

namespace ui {

bool IsWindowOpen(int window) {
    return detail::OnMain([&]() {
        detail::RegistryLock lock(detail::RegistryMutex());
        return detail::FindWindow(window) != nullptr;
    });
}

}  // namespace ui

namespace ui::testing {

using namespace ui::detail;

std::string GadgetKind(int gadget) {
    return OnMain([&]() -> std::string {
        RegistryLock lock(RegistryMutex());
        const Gadget* g = Find(gadget);
        if (!g)
            return {};
        switch (g->kind) {
            case Kind::Text:
                return "text";
            case Kind::Frame:
                return "frame";
            case Kind::Option:
                return "option";
            case Kind::Button:
                return "button";
            case Kind::String:
                return "string";
            case Kind::CheckBox:
                return "checkbox";
            case Kind::TrackBar:
                return "trackbar";
            case Kind::List:
                return "list";
            case Kind::Image:
                return "image";
            case Kind::FolderTree:
                return "foldertree";
        }
        return {};
    });
}

int GadgetWindow(int gadget) {
    return OnMain([&]() {
        RegistryLock lock(RegistryMutex());
        const Gadget* g = Find(gadget);
        return g ? g->window : -1;
    });
}

CloseWatch::CloseWatch(int window, std::function<void()> each) : window_(window) {
    RegistryLock lock(RegistryMutex());
    S().closeWatches[window] = std::move(each);
}

CloseWatch::~CloseWatch() {
    RegistryLock lock(RegistryMutex());
    S().closeWatches.erase(window_);
}

}  // namespace ui::testing
