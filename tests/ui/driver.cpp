// The part of the tests' driver that reads only the window layer's own registry, the same for
// every back end; each back end's driver adds what only its toolkit can tell.
#include "tests/ui/driver.h"

#include "ui/core.h"

namespace ui::testing {

using namespace ui::detail;

bool IsWindowOpen(int window) {
    return OnMain([&]() {
        RegistryLock lock(RegistryMutex());
        return FindWindow(window) != nullptr;
    });
}

void AddGadgetItem(int gadget, int position, const std::string& text) {
    AddGadgetItems(gadget, position, {text});
}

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

}  // namespace ui::testing
