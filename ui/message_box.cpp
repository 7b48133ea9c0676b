// Message boxes with one OK button: the main thread's own wait in a nested loop, a worker's box
// opens without one while the worker waits for the OK.
#include "ui/gui.h"
#include "ui/internal.h"

#include <QMessageBox>

namespace ui::detail {

std::set<QMessageBox*>& MessageBoxes() {
    static std::set<QMessageBox*> boxes;
    return boxes;
}

}  // namespace ui::detail

namespace ui {

using namespace ui::detail;

void MessageRequester(const std::string& title, const std::string& text) {
    if (OnMainThread()) {
        if (!Running())
            return;
        QMessageBox box(QMessageBox::NoIcon, Q(title), ShownText(text), QMessageBox::Ok);
        box.setFont(GuiFont());
        MessageBoxes().insert(&box);
        box.exec();
        MessageBoxes().erase(&box);
        return;
    }
    // Another thread's box: opened without a nested event loop, so the main loop keeps running
    // while this thread waits for the OK.
    auto confirmed = std::make_shared<std::promise<void>>();
    auto done = confirmed->get_future();
    const bool shown = OnMain([&]() {
        if (!Running())
            return false;
        auto* box =
            new QMessageBox(QMessageBox::NoIcon, Q(title), ShownText(text), QMessageBox::Ok);
        // A message box is application-modal by default, and a modal box would keep every click
        // and close request from the main window.
        box->setWindowModality(Qt::NonModal);
        box->setFont(GuiFont());
        MessageBoxes().insert(box);
        QObject::connect(box, &QDialog::finished, box, [box, confirmed]() {
            if (!MessageBoxes().erase(box))
                return;  // finished twice
            confirmed->set_value();
            box->deleteLater();
        });
        box->show();
        return true;
    });
    if (!shown)
        return;
    try {
        done.get();
    } catch (const std::future_error&) {  // the box went down with the layer
    }
}

void DismissMessageBoxes() {
    OnMain([]() {
        const std::vector<QMessageBox*> open(MessageBoxes().begin(), MessageBoxes().end());
        for (QMessageBox* box : open)
            box->done(QMessageBox::Ok);
    });
}

}  // namespace ui
