// The folder tree gadget as a Win32 tree view: the shell's "Computer" with the drives and the
// documents folder, their names and icons from the shell at the window's DPI, each folder read
// each time it is opened, everything read again on F5. Items keep their UTF-8 paths; the shown
// names are only for the eye.
#include "ui/folder_tree.h"
#include "ui/win32/win32.h"

#include <commctrl.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

namespace ui::win32 {

struct TreeData {
    std::vector<std::unique_ptr<TreeItem>> items;  // lParam of each tree item points into these
    bool walking = false;            // a path is being walked: its folders are read on the way
    std::vector<std::string> roots;  // paths of the places a walk starts from
    HTREEITEM top = nullptr;
    int folderIcon = 0;  // in the tree's own image list, as every item's icon
    int openFolderIcon = 0;
    // The shell's icons copied at the size the window's DPI asks for: the system image lists
    // hold them at the size of the DPI the user logged on with, which another screen's DPI
    // leaves too small or too large. The tree's index i holds the shell's icon shellIcons[i].
    HIMAGELIST images = nullptr;
    int iconSize = 0;
    std::vector<int> shellIcons;
    // How much further than measured the tree's font draws a name, in thousandths of a pixel per
    // character, and the width of the space that makes up for it (see ShownName).
    int excessPerMille = 0;
    int padWidth = 1;
    TreeData() = default;
    ~TreeData() {
        if (images)
            ImageList_Destroy(images);
    }
    TreeData(const TreeData&) = delete;
    TreeData& operator=(const TreeData&) = delete;
};

namespace {

TreeItem* ItemOf(HWND tree, HTREEITEM item) {
    TVITEMW data{};
    data.mask = TVIF_PARAM;
    data.hItem = item;
    if (!item || !TreeView_GetItem(tree, &data))
        return nullptr;
    return reinterpret_cast<TreeItem*>(data.lParam);
}

// The shell's system image list whose icons come nearest to `size` pixels without being smaller,
// else its largest; the small and the large list share their indices.
HIMAGELIST ShellImages(int size) {
    SHFILEINFOW info{};
    auto small = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    int width = 0;
    int height = 0;
    if (small && ImageList_GetIconSize(small, &width, &height) && width >= size)
        return small;
    auto large = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_LARGEICON));
    return large ? large : small;
}

// Copies the shell's icon `shellIcon` into the tree's list, drawn at the list's size.
void CopyShellIcon(HIMAGELIST images, HIMAGELIST shell, int shellIcon) {
    HICON icon = shell ? ImageList_GetIcon(shell, shellIcon, ILD_TRANSPARENT) : nullptr;
    if (!icon) {
        // A blank place keeps the indices in step.
        ImageList_SetImageCount(images, static_cast<UINT>(ImageList_GetImageCount(images) + 1));
        return;
    }
    ImageList_ReplaceIcon(images, -1, icon);
    DestroyIcon(icon);
}

// The tree's index of the shell's icon `shellIcon`, copied on first use.
int TreeIcon(TreeData& data, int shellIcon) {
    if (shellIcon < 0 || !data.images)
        return shellIcon;
    for (std::size_t i = 0; i < data.shellIcons.size(); ++i) {
        if (data.shellIcons[i] == shellIcon)
            return static_cast<int>(i);
    }
    CopyShellIcon(data.images, ShellImages(data.iconSize), shellIcon);
    data.shellIcons.push_back(shellIcon);
    return static_cast<int>(data.shellIcons.size() - 1);
}

// The shell's small icon of a path in the system image list.
int IconOf(const std::string& path, bool open) {
    SHFILEINFOW info{};
    const UINT flags = SHGFI_SYSICONINDEX | SHGFI_SMALLICON | (open ? SHGFI_OPENICON : 0);
    if (SHGetFileInfoW(Wide(path).c_str(), 0, &info, sizeof info, flags))
        return info.iIcon;
    return -1;
}

// A folder's icon without touching the disk.
int GenericFolderIcon(bool open) {
    SHFILEINFOW info{};
    const UINT flags = SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES |
                       (open ? SHGFI_OPENICON : 0);
    if (SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, flags))
        return info.iIcon;
    return 0;
}

// The shell's name and icon of the computer ("Dieser PC", "Computer"), "Computer" without it.
std::pair<std::wstring, int> ComputerItem() {
    std::wstring name = Wide(folders::TopName);
    int icon = 0;
    PIDLIST_ABSOLUTE pidl = nullptr;
    if (SUCCEEDED(SHGetKnownFolderIDList(FOLDERID_ComputerFolder, 0, nullptr, &pidl)) && pidl) {
        SHFILEINFOW info{};
        if (SHGetFileInfoW(reinterpret_cast<LPCWSTR>(pidl), 0, &info, sizeof info,
                           SHGFI_PIDL | SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON)) {
            if (info.szDisplayName[0])
                name = info.szDisplayName;
            icon = info.iIcon;
        }
        CoTaskMemFree(pidl);
    }
    return {name, icon};
}

// The name as the tree shows it. The tree view cuts a name off where its measured width ends, and
// under Wine some sizes of a face draw wider than they measure (at 10 pixels "Viele Bilder"
// reaches 4 pixels further): the last letter would be missing. Such a name gets trailing spaces
// that cover what the font draws beyond its measure; where the two agree (Windows) it gets none.
std::wstring ShownName(const TreeData& data, const std::string& name) {
    std::wstring shown = Wide(name);
    if (data.excessPerMille > 0) {
        const long excess = (static_cast<long>(shown.size()) * data.excessPerMille + 999) / 1000;
        const long spaces = (excess + data.padWidth - 1) / data.padWidth;
        shown.append(static_cast<std::size_t>(spaces), L'\u2002');  // EN SPACE
    }
    return shown;
}

// Measures how much further the tree's font draws than it measures.
void MeasureNameExcess(GadgetData& g) {
    TreeData& data = *g.tree;
    // Letters of every width, as names have them.
    const std::wstring probe = L"Viele Bilder vom Sommerurlaub 2024 - \u00c4rger mit \u00d6l";
    HDC dc = GetDC(g.hwnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(g.hwnd, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, probe.c_str(), static_cast<int>(probe.size()), &size);
    SIZE pad{};
    GetTextExtentPoint32W(dc, L"\u2002", 1, &pad);
    const int ink = InkWidth(dc, probe);
    SelectObject(dc, old);
    ReleaseDC(g.hwnd, dc);
    // A pixel more than the probe showed, so that a name longer than the probe is covered too.
    const long excess = ink > size.cx ? ink - size.cx + 1 : 0;
    data.excessPerMille = static_cast<int>(excess * 1000 / static_cast<long>(probe.size()));
    data.padWidth = std::max<int>(1, pad.cx);
}

HTREEITEM Insert(HWND tree, TreeData& data, HTREEITEM parent, std::unique_ptr<TreeItem> item,
                 int icon, int openIcon, bool children, HTREEITEM after = TVI_LAST) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
    std::wstring text = ShownName(data, item->name);
    insert.item.pszText = text.data();
    insert.item.lParam = reinterpret_cast<LPARAM>(item.get());
    insert.item.iImage = icon;
    insert.item.iSelectedImage = openIcon;
    // The expand mark only where there is a sub-folder; looking no deeper than that.
    insert.item.cChildren = children ? 1 : 0;
    data.items.push_back(std::move(item));
    return TreeView_InsertItem(tree, &insert);
}

void SetExpandMark(HWND tree, HTREEITEM handle, bool mark) {
    TVITEMW children{};
    children.mask = TVIF_CHILDREN;
    children.hItem = handle;
    children.cChildren = mark ? 1 : 0;
    TreeView_SetItem(tree, &children);
}

// A place's item under the top item.
HTREEITEM InsertPlace(GadgetData& g, const folders::Place& place, HTREEITEM after) {
    TreeData& data = *g.tree;
    auto item = std::make_unique<TreeItem>();
    item->kind = ItemKind::Place;
    item->path = place.path;
    item->name = place.shown;
    const int icon = IconOf(place.path, false);
    const int openIcon = IconOf(place.path, true);
    const bool children = folders::HasSubFolder(place.path);
    return Insert(g.hwnd, data, data.top, std::move(item),
                  icon < 0 ? data.folderIcon : TreeIcon(data, icon),
                  openIcon < 0 ? data.openFolderIcon : TreeIcon(data, openIcon), children, after);
}

// A sub-folder's item.
HTREEITEM InsertFolder(GadgetData& g, HTREEITEM parent, const std::string& parentPath,
                       const std::string& name, HTREEITEM after) {
    TreeData& data = *g.tree;
    auto child = std::make_unique<TreeItem>();
    child->kind = ItemKind::Folder;
    child->path = folders::ChildPath(parentPath, name);
    child->name = name;
    const bool children = folders::HasSubFolder(child->path);
    return Insert(g.hwnd, data, parent, std::move(child), data.folderIcon, data.openFolderIcon,
                  children, after);
}

// Makes `parent`'s children stand for `keys` (folder names, or the places' paths) in their order:
// the items that still stand stay, with what lies under them and whether they are open; the others
// go; `make(key, after)` makes a new one after the given item.
template <class Make>
void Reconcile(GadgetData& g, HTREEITEM parent, const std::vector<std::string>& keys, Make make) {
    const bool wasQuiet = g.quiet;
    g.quiet = true;  // a selected folder that is gone is no choice of the user's
    std::vector<HTREEITEM> handles;
    std::vector<std::string> shown;
    for (HTREEITEM child = TreeView_GetChild(g.hwnd, parent); child;
         child = TreeView_GetNextSibling(g.hwnd, child)) {
        const TreeItem* data = ItemOf(g.hwnd, child);
        handles.push_back(child);
        shown.push_back(!data                           ? std::string()
                        : data->kind == ItemKind::Place ? data->path
                                                        : data->name);
    }
    const std::vector<int> stays = folders::ItemsThatStay(shown, keys);
    std::vector<bool> kept(handles.size(), false);
    for (int index : stays) {
        if (index >= 0)
            kept[static_cast<std::size_t>(index)] = true;
    }
    // The selection goes with a folder that is gone; the tree view would hand it to the parent.
    for (HTREEITEM item = TreeView_GetSelection(g.hwnd); item;
         item = TreeView_GetParent(g.hwnd, item)) {
        const auto at = std::find(handles.begin(), handles.end(), item);
        if (at != handles.end() && !kept[static_cast<std::size_t>(at - handles.begin())]) {
            TreeView_SelectItem(g.hwnd, nullptr);
            break;
        }
    }
    for (std::size_t i = 0; i < handles.size(); ++i) {
        if (!kept[i])
            TreeView_DeleteItem(g.hwnd, handles[i]);
    }
    HTREEITEM previous = TVI_FIRST;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (stays[i] >= 0)
            previous = handles[static_cast<std::size_t>(stays[i])];
        else
            previous = make(keys[i], previous);
    }
    g.quiet = wasQuiet;
}

// Reads an item's sub-folders (again): each time it is opened, and on F5.
void Read(GadgetData& g, HTREEITEM handle) {
    TreeItem* item = ItemOf(g.hwnd, handle);
    if (!item || item->kind == ItemKind::Top)
        return;
    item->listed = true;
    const std::string path = item->path;  // the item itself stays, but copies are safer
    const std::vector<std::string> names = folders::SubFolders(path);
    Reconcile(g, handle, names, [&](const std::string& name, HTREEITEM after) {
        return InsertFolder(g, handle, path, name, after);
    });
    SetExpandMark(g.hwnd, handle, !names.empty());
}

void RefreshBelow(GadgetData& g, HTREEITEM handle) {
    const TreeItem* item = ItemOf(g.hwnd, handle);
    if (!item)
        return;
    if (item->listed) {
        Read(g, handle);
        for (HTREEITEM child = TreeView_GetChild(g.hwnd, handle); child;
             child = TreeView_GetNextSibling(g.hwnd, child))
            RefreshBelow(g, child);
    } else {
        SetExpandMark(g.hwnd, handle, folders::HasSubFolder(item->path));
    }
}

// F5: the drives again (a stick plugged in), every folder read so far read again, and the expand
// mark of every other folder looked at again.
void Refresh(GadgetData& g) {
    TreeData& data = *g.tree;
    const std::vector<folders::Place> places = folders::Places();
    std::vector<std::string> paths;
    data.roots.clear();
    for (const folders::Place& place : places) {
        paths.push_back(place.path);
        if (place.walkRoot)
            data.roots.push_back(place.path);
    }
    Reconcile(g, data.top, paths, [&](const std::string& path, HTREEITEM after) {
        for (const folders::Place& place : places) {
            if (place.path == path)
                return InsertPlace(g, place, after);
        }
        return static_cast<HTREEITEM>(nullptr);
    });
    for (HTREEITEM place = TreeView_GetChild(g.hwnd, data.top); place;
         place = TreeView_GetNextSibling(g.hwnd, place))
        RefreshBelow(g, place);
}

void Build(GadgetData& g) {
    TreeData& data = *g.tree;
    const bool wasQuiet = g.quiet;
    g.quiet = true;
    TreeView_DeleteAllItems(g.hwnd);
    data.items.clear();
    data.roots.clear();
    data.folderIcon = TreeIcon(data, GenericFolderIcon(false));
    data.openFolderIcon = TreeIcon(data, GenericFolderIcon(true));
    auto [computerName, computerIcon] = ComputerItem();
    auto top = std::make_unique<TreeItem>();
    top->kind = ItemKind::Top;
    top->name = Utf8(computerName);
    top->listed = true;
    const int topIcon = TreeIcon(data, computerIcon);
    data.top = Insert(g.hwnd, data, TVI_ROOT, std::move(top), topIcon, topIcon, true);
    for (const folders::Place& place : folders::Places()) {
        InsertPlace(g, place, TVI_LAST);
        if (place.walkRoot)
            data.roots.push_back(place.path);
    }
    TreeView_Expand(g.hwnd, data.top, TVE_EXPAND);
    TreeView_SelectItem(g.hwnd, nullptr);
    g.quiet = wasQuiet;
}

HTREEITEM PlaceFor(const GadgetData& g, const std::string& path) {
    for (HTREEITEM item = TreeView_GetChild(g.hwnd, g.tree->top); item;
         item = TreeView_GetNextSibling(g.hwnd, item)) {
        const TreeItem* data = ItemOf(g.hwnd, item);
        if (data && data->path == path)
            return item;
    }
    return nullptr;
}

}  // namespace

// Here, where the tree's record is complete.
GadgetData::GadgetData() = default;
GadgetData::~GadgetData() = default;

HWND MakeFolderTree(GadgetData& g, HWND parent, DWORD style) {
    style |= TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
    HWND tree = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"", style, 0, 0, 0, 0, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(g.id)),
                                GetModuleHandleW(nullptr), nullptr);
    if (!tree)
        return nullptr;
    g.hwnd = tree;
    g.tree = std::make_unique<TreeData>();
    ScaleFolderTree(g);
    Build(g);
    return tree;
}

namespace {

// Every item's shown name anew, after the font changed.
void RenameItems(GadgetData& g, HTREEITEM item) {
    for (; item; item = TreeView_GetNextSibling(g.hwnd, item)) {
        if (const TreeItem* data = ItemOf(g.hwnd, item)) {
            std::wstring text = ShownName(*g.tree, data->name);
            TVITEMW change{};
            change.mask = TVIF_TEXT;
            change.hItem = item;
            change.pszText = text.data();
            TreeView_SetItem(g.hwnd, &change);
        }
        RenameItems(g, TreeView_GetChild(g.hwnd, item));
    }
}

void SizeIcons(GadgetData& g) {
    TreeData& data = *g.tree;
    const int size = Scale(16, g.window ? g.window->layoutDpi : PrimaryDpi());
    if (data.images && size == data.iconSize)
        return;
    HIMAGELIST images = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 16, 16);
    if (!images)
        return;
    // The same icons at the new size, under the same indices.
    HIMAGELIST shell = ShellImages(size);
    for (int shellIcon : data.shellIcons)
        CopyShellIcon(images, shell, shellIcon);
    TreeView_SetImageList(g.hwnd, images, TVSIL_NORMAL);
    if (data.images)
        ImageList_Destroy(data.images);
    data.images = images;
    data.iconSize = size;
}

}  // namespace

void ScaleFolderTree(GadgetData& g) {
    SizeIcons(g);
    const int before = g.tree->excessPerMille;
    MeasureNameExcess(g);
    if (g.tree->excessPerMille != before)
        RenameItems(g, TreeView_GetRoot(g.hwnd));
}

bool FolderTreeNotify(GadgetData& g, NMHDR* header, LRESULT* result) {
    switch (header->code) {
        case TVN_ITEMEXPANDINGW: {
            // A folder is read each time it is opened, so that folders made since show.
            auto* view = reinterpret_cast<NMTREEVIEWW*>(header);
            if ((view->action & TVE_EXPAND) && !g.tree->walking)
                Read(g, view->itemNew.hItem);
            *result = FALSE;
            return true;
        }
        case TVN_KEYDOWN:
            if (reinterpret_cast<NMTVKEYDOWN*>(header)->wVKey == VK_F5)
                Refresh(g);
            *result = 0;
            return true;
        case TVN_DELETEITEMW: {
            // The item's record goes with it.
            const auto* gone = reinterpret_cast<const TreeItem*>(
                reinterpret_cast<NMTREEVIEWW*>(header)->itemOld.lParam);
            std::erase_if(g.tree->items, [gone](const auto& item) { return item.get() == gone; });
            *result = 0;
            return true;
        }
        case TVN_SELCHANGEDW:
            if (!g.quiet)
                detail::GadgetEvent(g.number, EventType::Change);
            *result = 0;
            return true;
        case NM_CLICK:
            if (!g.quiet)
                detail::GadgetEvent(g.number, EventType::Click);
            *result = 0;
            return true;
        default:
            return false;
    }
}

std::string FolderTreeText(const GadgetData& g) {
    const TreeItem* item = ItemOf(g.hwnd, TreeView_GetSelection(g.hwnd));
    if (!item || item->kind == ItemKind::Top)
        return {};
    return item->path;
}

void SetFolderTreeText(GadgetData& g, const std::string& text) {
    const bool wasQuiet = g.quiet;
    g.quiet = true;
    if (text.empty()) {
        Build(g);
        g.quiet = wasQuiet;
        return;
    }
    const auto walk = folders::WalkNames(text, g.tree->roots);
    HTREEITEM current = walk ? PlaceFor(g, g.tree->roots[walk->root]) : nullptr;
    bool found = current != nullptr;
    // Each folder on the way is read once here, not again by its opening.
    g.tree->walking = true;
    for (std::size_t i = 0; found && i < walk->names.size(); ++i) {
        Read(g, current);
        TreeView_Expand(g.hwnd, current, TVE_EXPAND);
        std::vector<std::string> names;
        std::vector<HTREEITEM> handles;
        for (HTREEITEM child = TreeView_GetChild(g.hwnd, current); child;
             child = TreeView_GetNextSibling(g.hwnd, child)) {
            const TreeItem* data = ItemOf(g.hwnd, child);
            names.push_back(data ? data->name : std::string());
            handles.push_back(child);
        }
        const int match = folders::MatchName(names, walk->names[i]);
        if (match < 0)
            found = false;  // the walk stops; the earlier selection stays
        else
            current = handles[static_cast<std::size_t>(match)];
    }
    if (found) {
        Read(g, current);
        TreeView_Expand(g.hwnd, current, TVE_EXPAND);
        TreeView_SelectItem(g.hwnd, current);
        TreeView_EnsureVisible(g.hwnd, current);
    }
    g.tree->walking = false;
    g.quiet = wasQuiet;
}

}  // namespace ui::win32
