// The folder tree's places on Windows: every drive letter that exists as a root, named as the
// shell names it ("Lokaler Datenträger (C:)"), then the user's profile and documents folders.
#include "platform/volumes.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include "platform/files.h"
#include "platform/paths.h"
#include "wide.h"

namespace platform {

namespace {

// The shell's display name of a folder, or `fallback` when it has none.
std::string DisplayName(const std::wstring& path, const std::string& fallback) {
    SHFILEINFOW info{};
    if (SHGetFileInfoW(path.c_str(), 0, &info, sizeof info, SHGFI_DISPLAYNAME) &&
        info.szDisplayName[0])
        return win32::Narrow(info.szDisplayName);
    return fallback;
}

// A known folder's path with a trailing separator, empty when the shell has none or it is no
// folder.
std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path)
        folder = path;
    CoTaskMemFree(path);  // also when the call failed, as its documentation asks
    if (folder.empty() || KindOf(win32::Narrow(folder)) != FileKind::Folder)
        return {};
    if (folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

}  // namespace

std::string FileSystemRoot() {
    // The drive Windows itself lives on; the tree walks a path from whichever drive it names.
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemWindowsDirectoryW(folder, MAX_PATH);
    if (length >= 3 && length < MAX_PATH && folder[1] == L':')
        return win32::Narrow(std::wstring_view(folder, 2)) + "\\";
    return "C:\\";
}

std::vector<Place> FolderTreePlaces() {
    std::vector<Place> places;
    // Every drive is a root of its own. One without a medium (an empty card reader) is still a
    // drive the user knows: it is shown and simply has no folders.
    const DWORD drives = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if (!(drives & (1u << letter)))
            continue;
        const wchar_t root[] = {static_cast<wchar_t>(L'A' + letter), L':', L'\\', 0};
        const std::string path = win32::Narrow(root);
        places.push_back({PlaceKind::Root, path, DisplayName(root, path.substr(0, 2))});
    }
    const std::wstring home = KnownFolder(FOLDERID_Profile);
    if (!home.empty())
        places.push_back({PlaceKind::Home, win32::Narrow(home), {}});
    const std::wstring documents = KnownFolder(FOLDERID_Documents);
    if (!documents.empty() && documents != home)
        places.push_back(
            {PlaceKind::Documents, win32::Narrow(documents), DisplayName(documents, "Documents")});
    return places;
}

}  // namespace platform
