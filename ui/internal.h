// Inner state of the window layer, shared by its source files: the numbered windows and gadgets,
// the per-thread event queues and the way calls reach the main thread. Only ui/ includes this.
// main_thread.cpp: the application object, calls to the main thread, the event queues;
// windows.cpp, gadgets.cpp, list_gadget.cpp, fonts.cpp, message_box.cpp, texts.cpp,
// folder_tree.cpp: the rest.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

class QMessageBox;

namespace ui::detail {

enum class Kind {
    Text,
    Frame,
    Option,
    Button,
    String,
    CheckBox,
    TrackBar,
    List,
    Image,
    FolderTree
};

// A top-level window. Close requests of the user are turned into events (or ignored); only the
// program closes a window.
class WindowWidget : public QWidget {
  public:
    WindowWidget(int number, int frame);
    int number() const { return number_; }
    int frame() const { return frame_; }
    void CloseForGood();  // the program's own close: the next close event is accepted

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int number_;
    int frame_;
    bool closing_ = false;
};

struct Gadget {
    QWidget* widget = nullptr;
    Kind kind = Kind::Text;
    int window = 0;
    int group = -1;  // options: the exclusive group they belong to
    int flags = 0;
    int font = -1;     // the font number set on it, -1 for the one typeface
    std::string text;  // label-like gadgets: the text exactly as the program gave it
    int minimum = 0;   // track bar range
    int maximum = 0;
};

struct Window {
    WindowWidget* widget = nullptr;
    std::thread::id owner;
    bool lastWasOption = false;  // the gadget created last in this window was an option
    int group = -1;
};

// All of this lives on the main thread and is touched only there.
struct State {
    std::map<int, Window> windows;
    std::map<int, Gadget> gadgets;
    std::map<std::thread::id, int> currentWindow;  // target of each thread's gadget creations
    std::map<int, QFont> fonts;
    int nextGroup = 0;
};
State& S();

// Message boxes that are open, so that shutdown can confirm them.
std::set<QMessageBox*>& MessageBoxes();

// Queues an event for the thread that opened `window`.
void PostEvent(int window, int code, int gadget);
// Drops the events of `window` still waiting in its owner's queue.
void DropEvents(std::thread::id owner, int window);

bool OnMainThread();
bool Running();  // the application object exists
// Posts `task` to the main thread's queue; false when the layer is not running.
bool PostToMain(std::function<void()> task);

// Closes and deletes a window with its gadgets (windows.cpp).
void DestroyWindow(int number);

Gadget* Find(int gadget);  // nullptr when there is no such gadget
void Report(int gadget);   // a gadget event for the thread that opened the gadget's window

// Does the text fit the gadget's box in this font?
bool Fits(const Gadget& g, const QFont& font);
// The one typeface (GuiFace, GuiPoints) as set on every window, gadget and message box: set on
// each widget itself, so that no font the desktop's theme gives a kind of widget can win.
QFont GuiFont();

// Runs `f` on the main thread and hands back its result. Another thread waits for it; when the
// layer stops before the call could run, the result is a default value.
template <class F>
auto OnMain(F&& f) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (OnMainThread())
        return f();
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    const bool posted = PostToMain([promise, &f]() {
        if constexpr (std::is_void_v<R>) {
            f();
            promise->set_value();
        } else {
            promise->set_value(f());
        }
    });
    if (!posted) {
        if constexpr (std::is_void_v<R>)
            return;
        else
            return R{};
    }
    try {
        return future.get();
    } catch (const std::future_error&) {  // dropped unrun at shutdown
        if constexpr (std::is_void_v<R>)
            return;
        else
            return R{};
    }
}

// Texts: UTF-8 to Qt, a CR (or CR LF) becoming a line break.
QString ShownText(const std::string& text);
QString Q(const std::string& utf8);
std::string U(const QString& text);

// The list gadget (list_gadget.cpp).
QWidget* MakeLineList(int gadget, QWidget* parent);
// Inserts the lines at `position` (at the end when out of range), in their order.
void AddListLines(QWidget* list, int position, const std::vector<std::string>& lines);
struct ListCosts {
    long linesMeasured = 0;  // text measurements of single lines
    long styleMeasures = 0;  // lines measured through the style (once per font)
};
ListCosts ListCostsOf(QWidget* list);

// The folder tree (folder_tree.cpp).
QWidget* MakeFolderTree(int gadget);
std::string FolderTreeText(QWidget* tree);
void SetFolderTreeText(QWidget* tree, const std::string& text);
std::vector<std::string> FolderTreeListedFolders(QWidget* tree);
std::vector<std::string> FolderTreeChildNames(QWidget* tree, const std::string& path, bool* found);
bool FolderTreeHasExpandMark(QWidget* tree, const std::string& path);
bool FolderTreeIsExpanded(QWidget* tree, const std::string& path);
std::vector<std::string> FolderTreeTopNames(QWidget* tree);
bool FolderTreeUserSelect(QWidget* tree, const std::string& path);  // "" selects the top item
void FolderTreeClearSelection(QWidget* tree);

}  // namespace ui::detail
