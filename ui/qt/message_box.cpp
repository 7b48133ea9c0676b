// Message boxes with one OK button: a modal one in a nested loop, or one that blocks no window
// and tells the core when it is confirmed.
#include "ui/backend.h"
#include "ui/qt/qt.h"

#include <QMessageBox>

namespace ui::qt {

std::set<QMessageBox*>& MessageBoxes() {
    static std::set<QMessageBox*> boxes;
    return boxes;
}

}  // namespace ui::qt

namespace ui::backend {

using namespace ui::qt;

namespace {

QMessageBox::Icon IconOf(MessageIcon icon) {
    return icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Information;
}

}  // namespace

void RunMessageBox(const std::string& title, const std::string& text, MessageIcon icon) {
    QMessageBox box(IconOf(icon), Q(title), Q(text), QMessageBox::Ok);
    box.setFont(GuiFont());
    MessageBoxes().insert(&box);
    box.exec();
    MessageBoxes().erase(&box);
}

void ShowMessageBox(const std::string& title, const std::string& text, MessageIcon icon,
                    std::function<void()> confirmed) {
    auto* box = new QMessageBox(IconOf(icon), Q(title), Q(text), QMessageBox::Ok);
    // A message box is application-modal by default, and a modal box would keep every click and
    // close request from the main window.
    box->setWindowModality(Qt::NonModal);
    box->setFont(GuiFont());
    MessageBoxes().insert(box);
    QObject::connect(box, &QDialog::finished, box, [box, confirmed = std::move(confirmed)]() {
        if (!MessageBoxes().erase(box))
            return;  // finished twice
        confirmed();
        box->deleteLater();
    });
    box->show();
}

void DismissMessageBoxes() {
    const std::vector<QMessageBox*> open(MessageBoxes().begin(), MessageBoxes().end());
    for (QMessageBox* box : open)
        box->done(QMessageBox::Ok);
}

}  // namespace ui::backend
