// The folder tree gadget: the computer's file system, volumes, home and documents folder, read
// one folder at a time when it is first expanded. Items keep the file system's byte names; the
// shown names are only for the eye.
#include "ui/internal.h"

#include "ui/gui.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QStandardPaths>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/files.h"

namespace ui::detail {
namespace {

constexpr int PathRole = Qt::UserRole;        // full byte path with a trailing '/'
constexpr int ListedRole = Qt::UserRole + 1;  // sub-folders have been read
constexpr int KindRole = Qt::UserRole + 2;

enum ItemKind { TopItem = 0, PlaceItem = 1, FolderItem = 2 };

bool Hidden(const std::string& name) {
    return name[0] == '.';
}

// The visible sub-folders of a folder (path with trailing '/'), links to folders included;
// unreadable folders have none.
std::vector<std::string> SubFolders(const std::string& path) {
    std::vector<std::string> names;
    for (platform::DirEntry& entry : platform::ListFolder(path, "*")) {
        if (entry.isDirectory && !Hidden(entry.name))
            names.push_back(std::move(entry.name));
    }
    return names;
}

bool HasSubFolder(const std::string& path) {
    return !SubFolders(path).empty();
}

QString Shown(const std::string& bytes) {
    // Invalid UTF-8 turns into replacement characters here; the item keeps the bytes.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string Bytes(const QVariant& v) {
    return v.toByteArray().toStdString();
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

bool IsDirectory(const std::string& path) {
    return platform::KindOf(path) == platform::FileKind::Folder;
}

// Mount points of removable and user volumes, as /proc lists them (with its octal escapes).
std::vector<std::string> Volumes() {
    std::vector<std::string> found;
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, point;
        fields >> device >> point;
        std::string decoded;
        for (std::size_t i = 0; i < point.size(); ++i) {
            if (point[i] == '\\' && i + 3 < point.size()) {
                const std::string digits = point.substr(i + 1, 3);
                if (std::all_of(digits.begin(), digits.end(),
                                [](char c) { return c >= '0' && c <= '7'; })) {
                    decoded += static_cast<char>(std::stoi(digits, nullptr, 8));
                    i += 3;
                    continue;
                }
            }
            decoded += point[i];
        }
        for (const char* base : {"/media/", "/run/media/", "/mnt/"}) {
            if (decoded.rfind(base, 0) == 0 && decoded.size() > std::string(base).size() &&
                IsDirectory(decoded) &&
                std::find(found.begin(), found.end(), decoded) == found.end())
                found.push_back(decoded);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string LastName(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

class FolderTree : public QTreeWidget {
  public:
    explicit FolderTree(int gadget) : gadget_(gadget) {
        setHeaderHidden(true);
        setColumnCount(1);
        setRootIsDecorated(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setDragEnabled(false);
        setFocusPolicy(Qt::ClickFocus);
        setFrameShadow(QFrame::Sunken);
        connect(this, &QTreeWidget::itemExpanded, this,
                [this](QTreeWidgetItem* item) { List(item); });
        connect(this, &QTreeWidget::itemClicked, this, [this]() { ReportUser(); });
        connect(this, &QTreeWidget::currentItemChanged, this, [this]() { ReportUser(); });
        Build();
    }

    // The selected folder with a trailing '/'; nothing, or the top item, gives "".
    std::string Text() const {
        const auto items = selectedItems();
        if (items.isEmpty() || items.front()->data(0, KindRole).toInt() == TopItem)
            return {};
        return Bytes(items.front()->data(0, PathRole));
    }

    void SetText(const std::string& text) {
        const Quiet quiet(this);
        if (text.empty()) {
            Build();
            return;
        }
        if (text.front() != '/')
            return;  // not a path of this machine's file system: nothing changes
        QTreeWidgetItem* current = RootFolderItem();
        if (!current)
            return;
        std::size_t start = 1;
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find('/', start), text.size());
            const std::string name = text.substr(start, end - start);
            start = end + 1;
            if (name.empty())
                continue;
            List(current);
            current->setExpanded(true);
            QTreeWidgetItem* next = Child(current, name);
            if (!next)
                return;  // the walk stops; the earlier selection stays
            current = next;
        }
        List(current);
        current->setExpanded(true);
        clearSelection();
        setCurrentItem(current);
        current->setSelected(true);
        scrollToItem(current);
    }

    const std::vector<std::string>& Listed() const { return listed_; }

    QTreeWidgetItem* ItemFor(const std::string& path) const {
        for (int i = 0; i < topLevelItemCount(); ++i) {
            if (auto* found = Search(topLevelItem(i), path))
                return found;
        }
        return nullptr;
    }

    void UserSelect(QTreeWidgetItem* item) {
        setCurrentItem(item);
        item->setSelected(true);
    }

    void ClearAll() {
        const Quiet quiet(this);
        clearSelection();
        setCurrentItem(nullptr);
    }

  private:
    // While the program itself changes the tree, nothing reaches the event queue.
    struct Quiet {
        explicit Quiet(FolderTree* t) : tree(t), was(t->quiet_) { t->quiet_ = true; }
        ~Quiet() { tree->quiet_ = was; }
        FolderTree* tree;
        bool was;
    };

    void ReportUser() {
        if (quiet_)
            return;
        Report(gadget_);
    }

    static QTreeWidgetItem* Search(QTreeWidgetItem* item, const std::string& path) {
        if (item->data(0, KindRole).toInt() != TopItem && Bytes(item->data(0, PathRole)) == path)
            return item;
        for (int i = 0; i < item->childCount(); ++i) {
            if (auto* found = Search(item->child(i), path))
                return found;
        }
        return nullptr;
    }

    QTreeWidgetItem* MakeItem(QTreeWidgetItem* parent, const QString& shown,
                              const std::string& path, ItemKind kind, QStyle::StandardPixmap icon) {
        auto* item = new QTreeWidgetItem(parent, QStringList{shown});
        item->setData(0, PathRole, QByteArray::fromStdString(path));
        item->setData(0, ListedRole, false);
        item->setData(0, KindRole, kind);
        item->setIcon(0, style()->standardIcon(icon));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setChildIndicatorPolicy(HasSubFolder(path)
                                          ? QTreeWidgetItem::ShowIndicator
                                          : QTreeWidgetItem::DontShowIndicatorWhenChildless);
        return item;
    }

    void Build() {
        const Quiet quiet(this);
        clear();
        listed_.clear();
        auto* top = new QTreeWidgetItem(this, QStringList{QStringLiteral("Computer")});
        top->setData(0, KindRole, TopItem);
        top->setData(0, ListedRole, true);
        top->setIcon(0, style()->standardIcon(QStyle::SP_ComputerIcon));
        top->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);

        MakeItem(top, QStringLiteral("/"), "/", PlaceItem, QStyle::SP_DriveHDIcon);
        for (const std::string& volume : Volumes())
            MakeItem(top, Shown(LastName(volume)), WithSlash(volume), PlaceItem,
                     QStyle::SP_DriveHDIcon);
        const QString homeText = QDir::homePath();
        const std::string home = WithSlash(QFile::encodeName(homeText).toStdString());
        if (IsDirectory(home))
            MakeItem(top, QStringLiteral("Persönlicher Ordner"), home, PlaceItem,
                     QStyle::SP_DirHomeIcon);
        const QString docsText =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!docsText.isEmpty()) {
            const std::string docs = WithSlash(QFile::encodeName(docsText).toStdString());
            if (docs != home && IsDirectory(docs))
                MakeItem(top, Shown(LastName(docs)), docs, PlaceItem, QStyle::SP_DirIcon);
        }
        top->setExpanded(true);
        clearSelection();
        setCurrentItem(nullptr);
    }

    QTreeWidgetItem* RootFolderItem() const {
        QTreeWidgetItem* top = topLevelItem(0);
        for (int i = 0; top && i < top->childCount(); ++i) {
            if (Bytes(top->child(i)->data(0, PathRole)) == "/")
                return top->child(i);
        }
        return nullptr;
    }

    // Reads an item's sub-folders, once.
    void List(QTreeWidgetItem* item) {
        if (item->data(0, ListedRole).toBool())
            return;
        item->setData(0, ListedRole, true);
        const std::string path = Bytes(item->data(0, PathRole));
        listed_.push_back(path);
        std::vector<std::string> names = SubFolders(path);
        std::vector<std::pair<QString, std::string>> sorted;
        sorted.reserve(names.size());
        for (auto& name : names)
            sorted.emplace_back(Shown(name), std::move(name));
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            const int c = QString::compare(a.first, b.first, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : a.second < b.second;
        });
        for (const auto& [shown, name] : sorted)
            MakeItem(item, shown, path + name + '/', FolderItem, QStyle::SP_DirIcon);
        if (sorted.empty())
            item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }

    // The sub-folder item of that name: the exact name first, else the first that differs only
    // in letter case.
    static QTreeWidgetItem* Child(QTreeWidgetItem* parent, const std::string& name) {
        const std::string prefix = Bytes(parent->data(0, PathRole));
        QTreeWidgetItem* caseless = nullptr;
        const QString wanted = Shown(name);
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem* child = parent->child(i);
            const std::string path = Bytes(child->data(0, PathRole));
            const std::string own = path.substr(prefix.size(), path.size() - prefix.size() - 1);
            if (own == name)
                return child;
            if (!caseless && QString::compare(Shown(own), wanted, Qt::CaseInsensitive) == 0)
                caseless = child;
        }
        return caseless;
    }

    int gadget_;
    bool quiet_ = false;
    std::vector<std::string> listed_;
};

FolderTree* AsTree(QWidget* w) {
    return static_cast<FolderTree*>(w);
}

}  // namespace

QWidget* MakeFolderTree(int gadget) {
    return new FolderTree(gadget);
}

std::string FolderTreeText(QWidget* tree) {
    return AsTree(tree)->Text();
}

void SetFolderTreeText(QWidget* tree, const std::string& text) {
    AsTree(tree)->SetText(text);
}

std::vector<std::string> FolderTreeListedFolders(QWidget* tree) {
    return AsTree(tree)->Listed();
}

std::vector<std::string> FolderTreeChildNames(QWidget* tree, const std::string& path, bool* found) {
    std::vector<std::string> names;
    QTreeWidgetItem* item = AsTree(tree)->ItemFor(path);
    *found = item != nullptr;
    for (int i = 0; item && i < item->childCount(); ++i)
        names.push_back(item->child(i)->text(0).toUtf8().toStdString());
    return names;
}

bool FolderTreeHasExpandMark(QWidget* tree, const std::string& path) {
    QTreeWidgetItem* item = AsTree(tree)->ItemFor(path);
    return item && (item->childCount() > 0 ||
                    item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator);
}

bool FolderTreeIsExpanded(QWidget* tree, const std::string& path) {
    QTreeWidgetItem* item = AsTree(tree)->ItemFor(path);
    return item && item->isExpanded();
}

std::vector<std::string> FolderTreeTopNames(QWidget* tree) {
    std::vector<std::string> names;
    auto* t = AsTree(tree);
    QTreeWidgetItem* top = t->topLevelItem(0);
    if (!top)
        return names;
    names.push_back(top->text(0).toUtf8().toStdString());
    for (int i = 0; i < top->childCount(); ++i)
        names.push_back(Bytes(top->child(i)->data(0, PathRole)));
    return names;
}

bool FolderTreeUserSelect(QWidget* tree, const std::string& path) {
    auto* t = AsTree(tree);
    QTreeWidgetItem* item = path.empty() ? t->topLevelItem(0) : t->ItemFor(path);
    if (!item)
        return false;
    t->UserSelect(item);
    return true;
}

void FolderTreeClearSelection(QWidget* tree) {
    AsTree(tree)->ClearAll();
}

}  // namespace ui::detail
