// The folder tree's rules, whatever draws it: which places it starts from, which sub-folders a
// folder shows and in what order, and how a path is walked to its item.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/names.h"

namespace ui::folders {

enum class PlaceIcon { Drive, Home, Folder };

// An item right under the top item "Computer".
struct Place {
    std::string path;   // the file system's own bytes, with a trailing separator
    std::string shown;  // its name in the tree
    PlaceIcon icon = PlaceIcon::Folder;
    bool walkRoot = false;  // a file system's root: a path to select is walked from here
};
inline constexpr char TopName[] = "Computer";
// Linux: the root, the mounted volumes, home ("Persönlicher Ordner") and documents, in that order.
// Windows: the drives, then documents.
std::vector<Place> Places();
// The separator between a folder and its names in the tree's paths ('/' or '\\').
char Separator();

// The visible sub-folders of a folder (path with a trailing separator), by name: folders and links
// to folders, not hidden ones. An unreadable folder has none.
std::vector<std::string> SubFolders(const std::string& path);
bool HasSubFolder(const std::string& path);
// The path of a sub-folder's item.
std::string ChildPath(const std::string& parent, const std::string& name);

// The order of names in the tree: without regard to case, then by their bytes.
void SortNames(std::vector<std::string>& names);
// <0, 0, >0 as `a` sorts before, with or after `b` when letter case is ignored. Invalid UTF-8
// counts as U+FFFD, as it is shown.
int CompareWithoutCase(std::string_view a, std::string_view b);
// Unicode's simple case folding of one character.
using platform::FoldCase;

// The path of the root's item, from which a path to select is walked.
std::string RootPath();
// A path to select, as the names to walk from the root's item; nothing when the text is no path
// of this machine.
std::optional<std::vector<std::string>> WalkNames(const std::string& text);
// A path to select among several roots (the paths of the places that are walk roots: "/" on Linux,
// each drive on Windows): the longest root it starts with, a drive letter in either case, and the
// names to walk from there; nothing when it starts with none.
struct Walk {
    std::size_t root = 0;  // index into `roots`
    std::vector<std::string> names;
};
std::optional<Walk> WalkNames(const std::string& text, const std::vector<std::string>& roots);
// The item a walk takes for `wanted` among the names of a folder's sub-folders: the exact name
// first, else the first that differs only in letter case; -1 when none.
int MatchName(const std::vector<std::string>& names, const std::string& wanted);

// A folder read again (opened anew, or F5): which of its items stay. For each name of `read`, in
// its order, the index of the item in `shown` that stays for it, or -1 where an item is to be made.
// The items that stay keep their order, so that none has to move; an item of `shown` that no name
// takes (its folder is gone, or it would have to move) goes, with whatever lies under it.
std::vector<int> ItemsThatStay(const std::vector<std::string>& shown,
                               const std::vector<std::string>& read);

}  // namespace ui::folders
