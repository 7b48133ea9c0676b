// The folder tree's places on Linux: mounts under /media, /run/media and /mnt as /proc lists
// them, $HOME, and the documents folder of the XDG user folders.
#include "platform/volumes.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {

const char PathSeparator = '/';

namespace {

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.back() != '/')
        path += '/';
    return path;
}

std::string LastName(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// /proc writes a blank, tab, newline or backslash in a mount point as a three-digit octal escape.
std::string Unescape(const std::string& point) {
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
    return decoded;
}

std::vector<std::string> Volumes() {
    std::vector<std::string> found;
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, point;
        fields >> device >> point;
        const std::string decoded = Unescape(point);
        for (const std::string base : {"/media/", "/run/media/", "/mnt/"}) {
            if (decoded.rfind(base, 0) == 0 && decoded.size() > base.size() &&
                IsDirectory(decoded) &&
                std::find(found.begin(), found.end(), decoded) == found.end())
                found.push_back(decoded);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// $HOME, else the user's entry in the password database; empty when neither names a folder.
std::string HomeFolder() {
    std::string home = Environment("HOME");
    if (home.empty()) {
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir)
            home = found->pw_dir;
    }
    return home.empty() ? std::string() : WithSlash(home);
}

// XDG_DOCUMENTS_DIR of the user folders file ("$HOME/Dokumente"), else ~/Documents.
std::string DocumentsFolder(const std::string& home) {
    std::string config = Environment("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/')
        config = home + ".config";
    std::ifstream dirs(WithSlash(config) + "user-dirs.dirs");
    const std::string key = "XDG_DOCUMENTS_DIR=";
    std::string line;
    std::string value;
    while (std::getline(dirs, line)) {
        if (line.rfind(key, 0) == 0)
            value = line.substr(key.size());
    }
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0)
        value = home.substr(0, home.size() - 1) + value.substr(5);  // home ends with '/'
    if (value.empty() || value.front() != '/')
        return home + "Documents/";
    return WithSlash(value);
}

}  // namespace

std::vector<Place> FolderTreePlaces() {
    std::vector<Place> places;
    places.push_back({PlaceKind::Root, "/", "/"});
    for (const std::string& volume : Volumes())
        places.push_back({PlaceKind::Volume, WithSlash(volume), LastName(volume)});
    const std::string home = HomeFolder();
    if (home.empty())
        return places;
    if (IsDirectory(home))
        places.push_back({PlaceKind::Home, home, ""});
    const std::string documents = DocumentsFolder(home);
    if (documents != home && IsDirectory(documents))
        places.push_back({PlaceKind::Documents, documents, LastName(documents)});
    return places;
}

}  // namespace platform
