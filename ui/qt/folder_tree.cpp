// The folder tree gadget as a Qt tree: items made from the core's places and listings, each
// folder read when it is first expanded. Items keep the file system's byte paths; the shown names
// are only for the eye.
#include "ui/folder_tree.h"
#include "ui/qt/qt.h"

#include <QStyle>
#include <QTreeWidget>

namespace ui::qt {
namespace {

constexpr int PathRole = Qt::UserRole;        // full byte path with a trailing separator
constexpr int ListedRole = Qt::UserRole + 1;  // sub-folders have been read
constexpr int KindRole = Qt::UserRole + 2;
constexpr int NameRole = Qt::UserRole + 3;  // a folder's own byte name

enum ItemKind { TopItem = 0, PlaceItem = 1, FolderItem = 2 };

QString Shown(const std::string& bytes) {
    // Invalid UTF-8 turns into replacement characters here; the item keeps the bytes.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string Bytes(const QVariant& v) {
    return v.toByteArray().toStdString();
}

QStyle::StandardPixmap IconOf(folders::PlaceIcon icon) {
    switch (icon) {
        case folders::PlaceIcon::Drive:
            return QStyle::SP_DriveHDIcon;
        case folders::PlaceIcon::Home:
            return QStyle::SP_DirHomeIcon;
        case folders::PlaceIcon::Folder:
            break;
    }
    return QStyle::SP_DirIcon;
}

class FolderTree : public QTreeWidget {
  public:
    FolderTree(int gadget, QWidget* parent) : QTreeWidget(parent), gadget_(gadget) {
        setHeaderHidden(true);
        setColumnCount(1);
        setRootIsDecorated(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setDragEnabled(false);
        setFocusPolicy(Qt::ClickFocus);
        setFrameShadow(QFrame::Sunken);
        connect(this, &QTreeWidget::itemExpanded, this,
                [this](QTreeWidgetItem* item) { List(item); });
        connect(this, &QTreeWidget::itemClicked, this, [this]() { ReportUser(EventType::Click); });
        connect(this, &QTreeWidget::currentItemChanged, this,
                [this]() { ReportUser(EventType::Change); });
        Build();
    }

    // The selected folder with a trailing separator; nothing, or the top item, gives "".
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
        const auto names = folders::WalkNames(text);
        QTreeWidgetItem* current = RootFolderItem();
        if (!names || !current)
            return;  // not a path of this machine's file system: nothing changes
        for (const std::string& name : *names) {
            List(current);
            current->setExpanded(true);
            std::vector<std::string> children;
            for (int i = 0; i < current->childCount(); ++i)
                children.push_back(Bytes(current->child(i)->data(0, NameRole)));
            const int match = folders::MatchName(children, name);
            if (match < 0)
                return;  // the walk stops; the earlier selection stays
            current = current->child(match);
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

    void ReportUser(EventType type) {
        if (!quiet_)
            detail::GadgetEvent(gadget_, type);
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

    QTreeWidgetItem* MakeItem(QTreeWidgetItem* parent, const std::string& shown,
                              const std::string& path, ItemKind kind, QStyle::StandardPixmap icon) {
        auto* item = new QTreeWidgetItem(parent, QStringList{Shown(shown)});
        item->setData(0, PathRole, QByteArray::fromStdString(path));
        item->setData(0, NameRole, QByteArray::fromStdString(shown));
        item->setData(0, ListedRole, false);
        item->setData(0, KindRole, kind);
        item->setIcon(0, style()->standardIcon(icon));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setChildIndicatorPolicy(folders::HasSubFolder(path)
                                          ? QTreeWidgetItem::ShowIndicator
                                          : QTreeWidgetItem::DontShowIndicatorWhenChildless);
        return item;
    }

    void Build() {
        const Quiet quiet(this);
        clear();
        listed_.clear();
        auto* top = new QTreeWidgetItem(this, QStringList{QString::fromUtf8(folders::TopName)});
        top->setData(0, KindRole, TopItem);
        top->setData(0, ListedRole, true);
        top->setIcon(0, style()->standardIcon(QStyle::SP_ComputerIcon));
        top->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        for (const folders::Place& place : folders::Places())
            MakeItem(top, place.shown, place.path, PlaceItem, IconOf(place.icon));
        top->setExpanded(true);
        clearSelection();
        setCurrentItem(nullptr);
    }

    QTreeWidgetItem* RootFolderItem() const {
        QTreeWidgetItem* top = topLevelItem(0);
        const std::string root = folders::RootPath();
        for (int i = 0; top && i < top->childCount(); ++i) {
            if (Bytes(top->child(i)->data(0, PathRole)) == root)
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
        const std::vector<std::string> names = folders::SubFolders(path);
        for (const std::string& name : names)
            MakeItem(item, name, folders::ChildPath(path, name), FolderItem, QStyle::SP_DirIcon);
        if (names.empty())
            item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }

    int gadget_;
    bool quiet_ = false;
    std::vector<std::string> listed_;
};

FolderTree* AsTree(QWidget* w) {
    return static_cast<FolderTree*>(w);
}

}  // namespace

QWidget* MakeFolderTree(int gadget, QWidget* parent) {
    return new FolderTree(gadget, parent);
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

}  // namespace ui::qt
