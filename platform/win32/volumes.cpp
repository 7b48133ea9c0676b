// The folder tree's places on Windows: every drive letter that exists, named as the shell names
// it ("Lokaler Datenträger (C:)"), then the user's documents folder.
#include "platform/volumes.h"

#include "platform/win32/wide.h"

#include <windows.h>

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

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

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring DocumentsFolder() {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)) && path)
        folder = path;
    CoTaskMemFree(path);  // also when the call failed, as its documentation asks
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
    // A drive without a medium (an empty card reader) is still a drive the user knows: it is shown
    // and simply has no folders.
    const DWORD drives = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if (!(drives & (1u << letter)))
            continue;
        const wchar_t root[] = {static_cast<wchar_t>(L'A' + letter), L':', L'\\', 0};
        const std::string path = win32::Narrow(root);
        places.push_back({PlaceKind::Root, path, DisplayName(root, path.substr(0, 2))});
    }
    std::wstring documents = DocumentsFolder();
    if (!documents.empty() && IsFolder(documents)) {
        const std::string name = DisplayName(documents, "Documents");
        if (documents.back() != L'\\')
            documents += L'\\';
        places.push_back({PlaceKind::Documents, win32::Narrow(documents), name});
    }
    return places;
}

}  // namespace platform
