// The folder tree's places on Windows: every drive with the shell's name for it, the user's
// profile folder and the documents folder as the shell knows them.
#include "platform/volumes.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <optional>

#include "platform/files.h"
#include "platform/paths.h"
#include "wide.h"

namespace platform {

namespace {

using win32::Narrow;

// The shell's display name of a folder ("Lokaler Datenträger (C:)", "Dokumente"); empty when it
// has none.
std::string DisplayName(const std::wstring& folder) {
    SHFILEINFOW info{};
    if (!SHGetFileInfoW(folder.c_str(), 0, &info, sizeof info, SHGFI_DISPLAYNAME))
        return {};
    return Narrow(info.szDisplayName);
}

std::optional<std::wstring> KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::optional<std::wstring> folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)))
        folder = std::wstring(path);
    CoTaskMemFree(path);
    return folder;
}

}  // namespace

std::string FileSystemRoot() {
    // Windows has no one root: every path starts with its drive, which the walk takes as its
    // first name.
    return {};
}

std::vector<Place> FolderTreePlaces() {
    std::vector<Place> places;
    // Drives A to Z as the system has them, removable ones and those without a medium too: the
    // shell lists them all.
    const DWORD drives = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if (!(drives & (1u << letter)))
            continue;
        const std::wstring root = {static_cast<wchar_t>(L'A' + letter), L':', L'\\'};
        std::string name = DisplayName(root);
        if (name.empty())
            name = Narrow(root.substr(0, 2));
        places.push_back({PlaceKind::Volume, Narrow(root), std::move(name)});
    }
    std::string home;
    if (const std::optional<std::wstring> profile = KnownFolder(FOLDERID_Profile)) {
        home = WithTrailingSeparator(Narrow(*profile));
        if (KindOf(home) == FileKind::Folder)
            places.push_back({PlaceKind::Home, home, {}});
    }
    if (const std::optional<std::wstring> documents = KnownFolder(FOLDERID_Documents)) {
        const std::string path = WithTrailingSeparator(Narrow(*documents));
        if (path != home && KindOf(path) == FileKind::Folder)
            places.push_back({PlaceKind::Documents, path, DisplayName(*documents)});
    }
    return places;
}

}  // namespace platform
