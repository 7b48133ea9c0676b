// Inner parts of the Qt back end, shared by its files: the window widget, the one typeface, the
// list and tree widgets, and texts between UTF-8 and Qt. Only ui/qt/ and the tests' driver over
// Qt include this.
#pragma once

#include "ui/backend.h"
#include "ui/core.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <set>
#include <string>
#include <vector>

class QMessageBox;
class QScrollArea;

namespace ui::qt {

// A top-level window. Close requests of the user are reported, never carried out; only the
// program closes a window. Its gadgets lie on its content: the window itself, or, where the
// window would not fit the free area of its screen, a widget of the client size that scrolls
// inside it.
class WindowWidget : public QWidget {
  public:
    WindowWidget(int number, int frame);
    int number() const { return number_; }
    void CloseForGood();  // the program's own close: the next close event is accepted
    QWidget* Content() { return content_; }
    QScrollArea* Scroller() { return scroller_; }
    // Gives the window a scrolling content of the client size and itself the size that fits.
    void ScrollContent(int clientWidth, int clientHeight, int width, int height);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int number_;
    int frame_;
    bool closing_ = false;
    QWidget* content_ = this;
    QScrollArea* scroller_ = nullptr;
};

inline QWidget* W(detail::Native native) {
    return static_cast<QWidget*>(native);
}

// UTF-8 to Qt and back.
inline QString Q(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline std::string U(const QString& text) {
    return text.toUtf8().toStdString();
}

// The one typeface (GuiFace, GuiPoints) as set on every window, gadget and message box: set on
// each widget itself, so that no font the desktop's theme gives a kind of widget can win.
QFont GuiFont();
QFont FontOf(const detail::FontSpec& spec);
// Does the gadget's text, as shown, fit its box in this font?
bool Fits(const detail::Gadget& g, const QFont& font);

// Message boxes that are open, so that shutdown can confirm them.
std::set<QMessageBox*>& MessageBoxes();

// The list gadget (list_gadget.cpp).
QWidget* MakeLineList(int gadget, QWidget* parent);
void AddListLines(QWidget* list, int position, const std::vector<std::string>& lines);

// The folder tree (folder_tree.cpp): a QTreeWidget with one column, the top item ("Computer")
// holding the places, each place its folders. What an item stands for lies in its data.
enum FolderItemRole {
    PathRole = Qt::UserRole,        // full byte path with a trailing separator (QByteArray)
    ListedRole = Qt::UserRole + 1,  // bool: its sub-folders have been read
    KindRole = Qt::UserRole + 2,    // a FolderItemKind
    NameRole = Qt::UserRole + 3,    // a folder's own byte name (QByteArray)
};
enum FolderItemKind { TopItem = 0, PlaceItem = 1, FolderItem = 2 };
QWidget* MakeFolderTree(int gadget, QWidget* parent);
std::string FolderTreeText(QWidget* tree);
void SetFolderTreeText(QWidget* tree, const std::string& text);

}  // namespace ui::qt
