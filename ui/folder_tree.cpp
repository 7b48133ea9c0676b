// The folder tree's rules: places, listing, order and the walk of a path, over platform/.
#include "ui/folder_tree.h"

#include "platform/files.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "platform/volumes.h"

#include <algorithm>

namespace ui::folders {
namespace {

// A name is hidden when it starts with a dot: ".cache" is, while "a.b" and the empty name are not.
bool Hidden(const std::string& name) {
    return !name.empty() && name.front() == '.';
}

// Folded text in the order of its UTF-16 code units, as the tree has always sorted (a character
// beyond U+FFFF sorts between U+D7FF and U+E000).
std::u16string FoldedUnits(std::string_view bytes) {
    std::u16string units;
    // Each character is case-folded before it is encoded, so two names that differ only in letter
    // case give equal units.
    for (char32_t c : platform::Utf8Characters(bytes)) {
        c = FoldCase(c);
        if (c < 0x10000) {
            units.push_back(static_cast<char16_t>(c));
        } else {
            // A character above U+FFFF becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600,
            // which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
            c -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
    }
    return units;
}

}  // namespace

// Keeps the platform's order of places; only a Root place is made a walk root, through the fourth
// member.
std::vector<Place> Places() {
    std::vector<Place> places;
    for (const platform::Place& p : platform::FolderTreePlaces()) {
        switch (p.kind) {
            case platform::PlaceKind::Root:
                places.push_back({p.path, p.name, PlaceIcon::Drive, true});
                break;
            case platform::PlaceKind::Volume:
                places.push_back({p.path, p.name, PlaceIcon::Drive});
                break;
            case platform::PlaceKind::Home:
                // The home place shows this fixed name instead of the platform's name for it.
                places.push_back({p.path, "Persönlicher Ordner", PlaceIcon::Home});
                break;
            case platform::PlaceKind::Documents:
                places.push_back({p.path, p.name, PlaceIcon::Folder});
                break;
        }
    }
    return places;
}

std::vector<std::string> SubFolders(const std::string& path) {
    std::vector<std::string> names;
    // Only directories whose name does not start with a dot stay, and they then take the tree's
    // order.
    for (platform::DirEntry& entry : platform::ListFolder(path, "*")) {
        if (entry.isDirectory && !Hidden(entry.name))
            names.push_back(std::move(entry.name));
    }
    SortNames(names);
    return names;
}

bool HasSubFolder(const std::string& path) {
    const auto entries = platform::ListFolder(path, "*");
    // Uses the same test as SubFolders, so for the same listing it is true exactly when
    // SubFolders(path) would not be empty, without sorting anything.
    return std::any_of(entries.begin(), entries.end(), [](const platform::DirEntry& e) {
        return e.isDirectory && !Hidden(e.name);
    });
}

char Separator() {
    return platform::PathSeparator;
}

std::string ChildPath(const std::string& parent, const std::string& name) {
    // The parent already ends in a separator, so the name is appended directly, and the result
    // goes through WithTrailingSeparator so it can be passed on as a folder path.
    return platform::WithTrailingSeparator(parent + name);  // the parent ends in a separator
}

int CompareWithoutCase(std::string_view a, std::string_view b) {
    // u16string::compare gives the sign the header promises by comparing the folded units one by
    // one.
    return FoldedUnits(a).compare(FoldedUnits(b));
}

void SortNames(std::vector<std::string>& names) {
    // Each name is paired with its folded key, computed once per name instead of once per
    // comparison. Sorting the pairs orders by key and breaks ties by the original bytes, so "b",
    // "B", "a" become "a", "B", "b".
    std::vector<std::pair<std::u16string, std::string>> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names)
        keyed.emplace_back(FoldedUnits(name), std::move(name));
    std::sort(keyed.begin(), keyed.end());
    // The moved-from strings are dropped and the vector is refilled in sorted order.
    names.clear();
    for (auto& [key, name] : keyed)
        names.push_back(std::move(name));
}

std::string RootPath() {
    return platform::FileSystemRoot();
}

std::optional<std::vector<std::string>> WalkNames(const std::string& text) {
    // Walks from the single file-system root; the root index of the result is dropped.
    auto walk = WalkNames(text, {RootPath()});
    if (!walk)
        return std::nullopt;
    return std::move(walk->names);
}

std::optional<Walk> WalkNames(const std::string& text, const std::vector<std::string>& roots) {
    std::optional<Walk> walk;
    std::size_t rootLength = 0;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const std::string& root = roots[i];
        // Empty roots, roots longer than the text and roots no longer than the best so far are
        // skipped. The longest matching root wins, and among equally long ones the first.
        if (root.empty() || root.size() > text.size() || root.size() <= rootLength)
            continue;
        // Byte for byte, but a drive letter in either case ("c:\\" is "C:\\").
        if (CompareWithoutCase(std::string_view(text).substr(0, root.size()), root) == 0 &&
            (root.size() < 2 || root[1] == ':' || text.compare(0, root.size(), root) == 0)) {
            walk = Walk{i, {}};
            rootLength = root.size();
        }
    }
    if (!walk)
        return std::nullopt;
    // The rest is split at separators and empty pieces are skipped, so root "/" and text
    // "/home//ann/" give "home" and "ann".
    std::size_t start = rootLength;
    while (start < text.size()) {
        const auto end = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(),
                                      platform::IsSeparator);
        const auto stop = static_cast<std::size_t>(end - text.begin());
        if (stop > start)
            walk->names.push_back(text.substr(start, stop - start));
        // When no separator is left, stop is the text's size and start goes past it, which ends
        // the loop.
        start = stop + 1;
    }
    return walk;
}

int MatchName(const std::vector<std::string>& names, const std::string& wanted) {
    // An exact match wins even if a case-only match comes earlier: names {"doc", "Doc"} with
    // wanted "Doc" give 1.
    const auto exact = std::find(names.begin(), names.end(), wanted);
    if (exact != names.end())
        return static_cast<int>(exact - names.begin());
    // Folded once here, while each name is folded inside the loop and the first match in order
    // wins: {"Doc", "doc"} with "DOC" gives 0.
    const std::u16string folded = FoldedUnits(wanted);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (FoldedUnits(names[i]) == folded)
            return static_cast<int>(i);
    }
    return -1;
}

std::vector<int> ItemsThatStay(const std::vector<std::string>& shown,
                               const std::vector<std::string>& read) {
    // Greedy and forward only: each name of `read` is searched from just past the last item taken,
    // so the kept indices rise. Shown {a, b, c} and read {b, a, c} give {1, -1, 2}, and shown item
    // a goes.
    std::vector<int> stays(read.size(), -1);
    std::size_t next = 0;  // the first shown item that may still stay
    for (std::size_t i = 0; i < read.size(); ++i) {
        const auto found =
            std::find(shown.begin() + static_cast<std::ptrdiff_t>(next), shown.end(), read[i]);
        if (found == shown.end())
            continue;
        stays[i] = static_cast<int>(found - shown.begin());
        next = static_cast<std::size_t>(stays[i]) + 1;
    }
    return stays;
}

}  // namespace ui::folders
