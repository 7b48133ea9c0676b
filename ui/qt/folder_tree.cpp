// The folder tree gadget as a Qt tree: items made from the core's places and listings, each
// folder read when it is first expanded. Items keep the file system's byte paths; the shown names
// are only for the eye.
#include "ui/folder_tree.h"
#include "ui/qt/qt.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QTreeWidget>

namespace ui::qt {
namespace {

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
        // Names are never cut short: the column is as wide as its widest shown name, and the tree
        // scrolls sideways where that is wider than the tree.
        setTextElideMode(Qt::ElideNone);
        header()->setStretchLastSection(false);
        header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        // A folder is read each time it is opened, so that folders made since show.
        connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
            if (!walking_ && item->data(0, KindRole).toInt() != TopItem)
                Read(item);
        });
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
        // Each folder on the way is read once here, not again by its opening.
        walking_ = true;
        const struct Walking {
            bool& flag;
            ~Walking() { flag = false; }
        } walking{walking_};
        for (const std::string& name : *names) {
            Read(current);
            current->setExpanded(true);
            std::vector<std::string> children;
            for (int i = 0; i < current->childCount(); ++i)
                children.push_back(Bytes(current->child(i)->data(0, NameRole)));
            const int match = folders::MatchName(children, name);
            if (match < 0)
                return;  // the walk stops; the earlier selection stays
            current = current->child(match);
        }
        Read(current);
        current->setExpanded(true);
        clearSelection();
        setCurrentItem(current);
        current->setSelected(true);
        scrollToItem(current);
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
            Refresh();
            event->accept();
            return;
        }
        QTreeWidget::keyPressEvent(event);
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

    // A new item, at `index` among its parent's children (at the end for -1).
    QTreeWidgetItem* MakeItem(QTreeWidgetItem* parent, const std::string& shown,
                              const std::string& path, FolderItemKind kind,
                              QStyle::StandardPixmap icon, int index = -1) {
        auto* item = new QTreeWidgetItem(QStringList{Shown(shown)});
        if (index < 0)
            parent->addChild(item);
        else
            parent->insertChild(index, item);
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

    // What an item's children are made from, in their order.
    struct Entry {
        std::string key;  // a folder's name, a place's path: what the item stays for
        std::string shown;
        std::string path;
        FolderItemKind kind;
        QStyle::StandardPixmap icon;
    };

    // Makes `parent`'s children those of `entries`: the items that still stand stay, with what
    // lies under them and whether they are open; the others go, and new ones are made.
    void Reconcile(QTreeWidgetItem* parent, const std::vector<Entry>& entries, int keyRole) {
        const Quiet quiet(this);  // a selected folder that is gone is no choice of the user's
        std::vector<std::string> shown;
        for (int i = 0; i < parent->childCount(); ++i)
            shown.push_back(Bytes(parent->child(i)->data(0, keyRole)));
        std::vector<std::string> keys;
        for (const Entry& e : entries)
            keys.push_back(e.key);
        const std::vector<int> stays = folders::ItemsThatStay(shown, keys);
        std::vector<QTreeWidgetItem*> kept(shown.size(), nullptr);
        for (int index : stays) {
            if (index >= 0)
                kept[static_cast<std::size_t>(index)] = parent->child(index);
        }
        // The selection goes with a folder that is gone; Qt would hand it to a neighbour.
        const QList<QTreeWidgetItem*> selected = selectedItems();
        bool selectionGoes = false;
        for (QTreeWidgetItem* item = selected.isEmpty() ? nullptr : selected.front(); item;
             item = item->parent()) {
            if (item->parent() == parent &&
                !kept[static_cast<std::size_t>(parent->indexOfChild(item))])
                selectionGoes = true;
        }
        if (selectionGoes) {
            clearSelection();
            setCurrentItem(nullptr);
        }
        for (int i = parent->childCount() - 1; i >= 0; --i) {
            if (!kept[static_cast<std::size_t>(i)])
                delete parent->takeChild(i);
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (stays[i] < 0) {
                const Entry& e = entries[i];
                MakeItem(parent, e.shown, e.path, e.kind, e.icon, static_cast<int>(i));
            }
        }
    }

    // Reads an item's sub-folders (again): each time it is opened, and on F5.
    void Read(QTreeWidgetItem* item) {
        item->setData(0, ListedRole, true);
        const std::string path = Bytes(item->data(0, PathRole));
        std::vector<Entry> entries;
        for (const std::string& name : folders::SubFolders(path))
            entries.push_back(
                {name, name, folders::ChildPath(path, name), FolderItem, QStyle::SP_DirIcon});
        Reconcile(item, entries, NameRole);
        item->setChildIndicatorPolicy(entries.empty()
                                          ? QTreeWidgetItem::DontShowIndicatorWhenChildless
                                          : QTreeWidgetItem::ShowIndicator);
    }

    // F5: the places again (a drive plugged in), every folder read so far read again, and the
    // expand mark of every other folder looked at again.
    void Refresh() {
        QTreeWidgetItem* top = topLevelItem(0);
        if (!top)
            return;
        std::vector<Entry> places;
        for (const folders::Place& place : folders::Places())
            places.push_back({place.path, place.shown, place.path, PlaceItem, IconOf(place.icon)});
        Reconcile(top, places, PathRole);
        for (int i = 0; i < top->childCount(); ++i)
            RefreshBelow(top->child(i));
    }

    void RefreshBelow(QTreeWidgetItem* item) {
        if (item->data(0, ListedRole).toBool()) {
            Read(item);
            for (int i = 0; i < item->childCount(); ++i)
                RefreshBelow(item->child(i));
        } else {
            item->setChildIndicatorPolicy(folders::HasSubFolder(Bytes(item->data(0, PathRole)))
                                              ? QTreeWidgetItem::ShowIndicator
                                              : QTreeWidgetItem::DontShowIndicatorWhenChildless);
        }
    }

    int gadget_;
    bool quiet_ = false;
    bool walking_ = false;  // SetText opens the folders on its way, read already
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

}  // namespace ui::qt
