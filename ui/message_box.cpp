// Message boxes with one OK button: the main thread's own waits in a nested loop; a worker's box
// opens without one while the worker waits for the OK.
#include "ui/backend.h"
#include "ui/core.h"
#include "ui/gui.h"

namespace ui {

using namespace ui::detail;

void MessageRequester(const std::string& title, const std::string& text, MessageIcon icon) {
    if (OnMainThread()) {
        if (Running())
            backend::RunMessageBox(title, LineBreaks(text), icon);
        return;
    }
    // Another thread's box: opened without a nested event loop, so the main loop keeps running
    // while this thread waits for the OK (still serving its own windows, if it has any).
    auto confirmed = std::make_shared<std::promise<void>>();
    auto done = confirmed->get_future();
    auto wake = WakeCaller();
    const bool shown = OnMain([&]() {
        if (!Running())
            return false;
        backend::ShowMessageBox(title, LineBreaks(text), icon, [confirmed, wake]() {
            confirmed->set_value();
            wake();
        });
        return true;
    });
    if (!shown)
        return;
    Await(done);
    try {
        done.get();
    } catch (const std::future_error&) {  // the box went down with the layer
    }
}

void DismissMessageBoxes() {
    OnMain([]() { backend::DismissMessageBoxes(); });
}

}  // namespace ui
