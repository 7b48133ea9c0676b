// The folder tree's places on Linux: mounts under /media, /run/media and /mnt as /proc lists
// them, the home folder, and the documents folder of the XDG user folders.
#include "platform/volumes.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system.h"

namespace platform {

namespace {

bool IsDirectory(const std::string& path) {
    return KindOf(path) == FileKind::Folder;
}

// /proc writes a blank, tab, newline or backslash in a mount point as a three-digit octal escape.
std::string Unescape(const std::string& point) {
    std::string decoded;
    for (std::size_t i = 0; i < point.size(); ++i) {
        // A backslash turns into one byte only when three octal digits follow it:
        // "/media/my\040disk" becomes "/media/my disk". Any other backslash is kept as it stands.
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
    return decoded;
}

std::vector<std::string> Volumes() {
    std::vector<std::string> found;
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, point;
        // Only the first two blank-separated fields matter; the escapes keep a mount point with
        // blanks in one field.
        fields >> device >> point;
        const std::string decoded = Unescape(point);
        for (const std::string base : {"/media/", "/run/media/", "/mnt/"}) {
            // The length test leaves out the base folder itself ("/mnt/"). A mount point must be a
            // folder, and a point mounted twice is listed once.
            if (decoded.rfind(base, 0) == 0 && decoded.size() > base.size() &&
                IsDirectory(decoded) &&
                std::find(found.begin(), found.end(), decoded) == found.end())
                found.push_back(decoded);
        }
    }
    // Sorted by bytes, so the order does not depend on the order of the mounts file.
    std::sort(found.begin(), found.end());
    return found;
}

// XDG_DOCUMENTS_DIR of the user folders file ("$HOME/Dokumente"), else ~/Documents. `home` ends
// in a separator.
std::string DocumentsFolder(const std::string& home) {
    const std::string fallback = WithTrailingSeparator(home + "Documents");
    const std::string config = UserConfigFolder();
    if (config.empty())
        return fallback;
    std::ifstream dirs(JoinPath(config, "user-dirs.dirs"));
    const std::string key = "XDG_DOCUMENTS_DIR=";
    std::string line;
    std::string value;
    while (std::getline(dirs, line)) {
        // Only a line that starts exactly with the key counts, and the last such line wins.
        if (line.rfind(key, 0) == 0)
            value = line.substr(key.size());
    }
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    // With home "/home/u/", "$HOME/Dokumente" becomes "/home/u" + "/Dokumente", which is
    // "/home/u/Dokumente".
    if (value.rfind("$HOME", 0) == 0)
        value = home.substr(0, home.size() - 1) + value.substr(5);
    // Leaves out a value that is empty or still relative after the $HOME replacement, as well as a
    // missing or unreadable file.
    if (value.empty() || !IsSeparator(value.front()))
        return fallback;
    // Ends the result in exactly one separator, so it compares equal to `home` in
    // FolderTreePlaces.
    return WithTrailingSeparator(WithoutTrailingSeparators(value));
}

}  // namespace

std::string FileSystemRoot() {
    return std::string(1, PathSeparator);
}

std::vector<Place> FolderTreePlaces() {
    std::vector<Place> places;
    // The root's name is its path, "/".
    places.push_back({PlaceKind::Root, FileSystemRoot(), FileSystemRoot()});
    for (const std::string& volume : Volumes())
        places.push_back({PlaceKind::Volume, WithTrailingSeparator(volume), NameOf(volume)});
    const std::string homeFolder = UserHomeFolder();
    // Without a home folder there is neither a Home nor a Documents place.
    if (homeFolder.empty())
        return places;
    const std::string home = WithTrailingSeparator(homeFolder);
    if (IsDirectory(home))
        places.push_back({PlaceKind::Home, home, ""});
    const std::string documents = DocumentsFolder(home);
    // XDG_DOCUMENTS_DIR="$HOME" resolves to "/home/u/", the same as home, and is not listed twice.
    if (documents != home && IsDirectory(documents))
        places.push_back(
            {PlaceKind::Documents, documents, NameOf(WithoutTrailingSeparators(documents))});
    return places;
}

}  // namespace platform
