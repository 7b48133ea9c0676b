// File services over Win32: listings, file kinds and identities, folders, and the file calls under
// files.cpp's input and atomic files (a hidden file the system deletes with the process until it
// is complete, renamed by its handle), with the wide-character calls under UTF-8 paths.
#include "platform/files.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

#include "file_calls.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "wide.h"

namespace platform {

namespace {

using win32::Narrow;
using win32::SystemPath;

HANDLE Of(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Opens what the path names for examination only: links followed, folders too, nothing shared
// away from other programs, and no device opened (their names are refused before).
HANDLE OpenToExamine(const std::string& path) {
    const std::optional<std::wstring> wide = SystemPath(path);
    if (!wide)
        return INVALID_HANDLE_VALUE;
    return CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Whether one of the path's names is longer than the 255 UTF-16 units every Windows file system
// takes. Checked before the call: for such a name Wine reports no error that says so.
bool HasNameTooLong(const std::string& path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        if (end - start > 255) {  // UTF-8 takes at least as many bytes as UTF-16 takes units
            const std::optional<std::wstring> name =
                win32::Widen(std::string_view(path).substr(start, end - start));
            if (!name || name->size() > 255)
                return true;
        }
        start = end + 1;
    }
    return false;
}

// Why a Windows call failed, as far as a user can act on it.
WriteError ErrorOf(DWORD code) {
    switch (code) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return WriteError::NoPermission;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return WriteError::NoSpace;
        case ERROR_WRITE_PROTECT:
            return WriteError::ReadOnly;
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BUFFER_OVERFLOW:
            return WriteError::NameTooLong;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
        case ERROR_INVALID_NAME:
            return WriteError::NotFolder;
        default:
            return WriteError::Other;
    }
}

}  // namespace

std::vector<DirEntry> ListFolder(const std::string& folder, std::string_view pattern) {
    std::vector<DirEntry> entries;
    // Every name is listed and matched here: Windows' own patterns also match the short 8.3
    // names, so "*.jpg" would find "Photo.jpeg" by its "PHOTO~1.JPG".
    const std::optional<std::wstring> wide =
        SystemPath(JoinPath(WithoutTrailingSeparators(folder.empty() ? "." : folder), "*"));
    if (!wide)
        return entries;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(wide->c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE)
        return entries;
    do {
        const std::wstring_view wideName = found.cFileName;
        if (wideName == L"." || wideName == L"..")
            continue;
        std::string name = Narrow(wideName);
        if (!WildcardMatch(pattern, name))
            continue;
        entries.push_back(
            {std::move(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

FileKind KindOf(const std::string& path) {
    if (win32::IsDeviceName(path))
        return FileKind::Other;
    HANDLE handle = OpenToExamine(path);
    if (handle == INVALID_HANDLE_VALUE)
        return FileKind::Missing;
    FileKind kind = FileKind::Other;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        kind = FileKind::Other;
    } else if (!GetFileInformationByHandle(handle, &info)) {
        kind = FileKind::Missing;
    } else {
        kind =
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Folder : FileKind::File;
    }
    CloseHandle(handle);
    return kind;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    HANDLE handle = OpenToExamine(path);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<FileIdentity> identity;
    // The 128-bit id where the file system has one (ReFS); the classic 64-bit index otherwise.
    FILE_ID_INFO id{};
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        std::uint64_t low = 0, high = 0;
        static_assert(sizeof id.FileId.Identifier == 16);
        std::memcpy(&low, id.FileId.Identifier, 8);
        std::memcpy(&high, id.FileId.Identifier + 8, 8);
        identity = FileIdentity{id.VolumeSerialNumber, low ^ (high * 0x9E3779B97F4A7C15ull)};
    } else if (GetFileInformationByHandle(handle, &info)) {
        identity = FileIdentity{
            info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    }
    CloseHandle(handle);
    return identity;
}

std::optional<std::string> LinkTarget(const std::string& path) {
    const std::optional<std::wstring> wide = SystemPath(path);
    if (!wide)
        return std::nullopt;
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return std::nullopt;
    HANDLE handle = OpenToExamine(path);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::wstring target(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(
        handle, target.data(), static_cast<DWORD>(target.size()), FILE_NAME_NORMALIZED);
    if (length >= target.size()) {
        target.resize(length + 1);
        length = GetFinalPathNameByHandleW(handle, target.data(), static_cast<DWORD>(target.size()),
                                           FILE_NAME_NORMALIZED);
    }
    CloseHandle(handle);
    if (length == 0 || length >= target.size())
        return std::nullopt;
    target.resize(length);
    if (target.starts_with(LR"(\\?\UNC\)"))
        target = LR"(\\)" + target.substr(8);
    else if (target.starts_with(LR"(\\?\)"))
        target = target.substr(4);
    return Narrow(target);
}

bool MakeFolder(const std::string& path) {
    const std::optional<std::wstring> wide = SystemPath(path);
    return wide && CreateDirectoryW(wide->c_str(), nullptr) != 0;
}

bool RemoveEmptyFolder(const std::string& folder) {
    // RemoveDirectoryW removes nothing but an empty folder.
    const std::optional<std::wstring> wide = SystemPath(folder);
    return wide && RemoveDirectoryW(wide->c_str()) != 0;
}

bool MakeFolders(const std::string& path) {
    // The folders under the user's profile inherit its protection: nothing more to set here.
    if (path.empty())
        return false;
    if (KindOf(path) == FileKind::Folder)
        return true;
    const std::string parent = FolderOf(WithoutTrailingSeparators(path));
    if (parent != path && parent != "." && KindOf(parent) != FileKind::Folder &&
        !MakeFolders(parent))
        return false;
    const std::optional<std::wstring> wide = SystemPath(path);
    if (!wide)
        return false;
    if (!CreateDirectoryW(wide->c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    return KindOf(path) == FileKind::Folder;
}

bool RemoveFile(const std::string& path) {
    if (path.empty())
        return true;
    const std::optional<std::wstring> wide = SystemPath(path);
    if (!wide)
        return false;
    if (DeleteFileW(wide->c_str()))
        return true;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return true;
    // A read-only file is removed as on Linux, where only the folder's rights count.
    if (error == ERROR_ACCESS_DENIED) {
        const DWORD attributes = GetFileAttributesW(wide->c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
            !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            SetFileAttributesW(wide->c_str(), attributes & ~FILE_ATTRIBUTE_READONLY))
            return DeleteFileW(wide->c_str()) != 0;
    }
    return false;
}

bool RemoveTree(const std::string& path) {
    const std::optional<std::wstring> wide = SystemPath(path);
    if (!wide)
        return false;
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
    // A link to a folder goes alone; what it points to stays.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return RemoveDirectoryW(wide->c_str()) != 0;
        return RemoveFile(path);
    }
    bool removed = true;
    for (const DirEntry& entry : ListFolder(path, "*"))
        removed = RemoveTree(JoinPath(WithoutTrailingSeparators(path), entry.name)) && removed;
    return RemoveDirectoryW(wide->c_str()) != 0 && removed;
}

std::optional<std::string> MakeTempFolder(std::string_view tag) {
    wchar_t base[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, base);
    if (length == 0 || length > MAX_PATH)
        return std::nullopt;
    const std::string folder = WithoutTrailingSeparators(Narrow(std::wstring_view(base, length)));
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, "-%lu-%u-%llu", GetCurrentProcessId(),
                      counter.fetch_add(1), static_cast<unsigned long long>(GetTickCount64()));
        const std::string path = JoinPath(folder, std::string(tag) + suffix);
        const std::optional<std::wstring> wide = SystemPath(path);
        if (!wide)
            return std::nullopt;
        // The user's temporary folder is the user's alone; a new folder inherits that.
        if (CreateDirectoryW(wide->c_str(), nullptr))
            return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return std::nullopt;
    }
    return std::nullopt;
}

namespace {

// Opens a file to be read from start to end. Other programs may go on reading, writing, renaming
// or deleting it meanwhile, as on Linux.
HANDLE OpenForReading(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

}  // namespace

std::optional<std::string> ReadToEnd(const std::string& path) {
    const std::optional<std::wstring> wide = win32::Widen(path);
    if (!wide)
        return std::nullopt;
    HANDLE handle = OpenForReading(*wide);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<std::string> bytes = calls::ReadToEndOf(reinterpret_cast<calls::Handle>(handle));
    CloseHandle(handle);
    return bytes;
}

std::optional<std::string> ReadStandardInput() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE)
        return std::string();
    return calls::ReadToEndOf(reinterpret_cast<calls::Handle>(input));
}

std::int64_t FileSize(const std::string& path) {
    const std::optional<std::wstring> wide = SystemPath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!wide || !GetFileAttributesExW(wide->c_str(), GetFileExInfoStandard, &data))
        return -1;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                     data.nFileSizeLow);
}

namespace {

// Whether the system deletes the file once its last handle is closed, which it also does for the
// handles of a process that is killed. Set by handle rather than by FILE_FLAG_DELETE_ON_CLOSE,
// which no later call can take back.
bool MarkForDeletion(HANDLE handle, bool deleted) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// Gives the open file the name `to`, replacing a file of that name.
bool RenameOpenFile(HANDLE handle, const std::wstring& to) {
    const std::size_t nameBytes = to.size() * sizeof(wchar_t);
    std::string buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t), '\0');
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(rename->FileName, to.data(), nameBytes);
    return SetFileInformationByHandle(handle, FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size())) != 0;
}

}  // namespace

namespace calls {

void Close(Handle& handle) {
    if (handle != NoHandle)
        CloseHandle(Of(handle));
    handle = NoHandle;
}

WriteError LastWriteError() {
    return ErrorOf(GetLastError());
}

Handle OpenPlainFile(const std::string& path, std::uint64_t& size) {
    // Devices are refused by name before anything opens them: opening one can wait or act.
    const std::optional<std::wstring> wide = SystemPath(path);
    if (!wide)
        return NoHandle;
    HANDLE handle = OpenForReading(*wide);
    if (handle == INVALID_HANDLE_VALUE)
        return NoHandle;
    LARGE_INTEGER bytes{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &bytes)) {
        CloseHandle(handle);
        return NoHandle;
    }
    size = static_cast<std::uint64_t>(bytes.QuadPart);
    return reinterpret_cast<Handle>(handle);
}

std::ptrdiff_t ReadSome(Handle handle, void* into, std::size_t size) {
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(Of(handle), into, ask, &got, nullptr)) {
        // The writer of a pipe closing its end is the end of the input.
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

std::optional<std::uint64_t> Rewind(Handle handle) {
    LARGE_INTEGER start{};
    LARGE_INTEGER size{};
    if (!SetFilePointerEx(Of(handle), start, nullptr, FILE_BEGIN) ||
        !GetFileSizeEx(Of(handle), &size))
        return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::size_t WriteSome(Handle handle, const void* data, std::size_t size, WriteError& why) {
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(Of(handle), data, ask, &put, nullptr) || put == 0) {
        why = ErrorOf(GetLastError());
        return 0;
    }
    return put;
}

WriteError MakeFolderForFiles(const std::string& folder, bool& made) {
    made = false;
    const std::optional<std::wstring> wide = SystemPath(folder);
    if (!wide)
        return WriteError::NotFolder;
    if (HasNameTooLong(folder))
        return WriteError::NameTooLong;
    made = CreateDirectoryW(wide->c_str(), nullptr) != 0;
    if (!made && GetLastError() != ERROR_ALREADY_EXISTS)
        return ErrorOf(GetLastError());
    if (KindOf(folder) != FileKind::Folder)
        return WriteError::NotFolder;
    return WriteError::None;
}

WriteError CheckNewPath(const std::string& finalPath) {
    if (win32::IsDeviceName(finalPath))
        return WriteError::NotFolder;
    if (HasNameTooLong(finalPath))
        return WriteError::NameTooLong;
    return WriteError::None;
}

Handle CreateUnnamed(const std::string&) {
    return NoHandle;  // Windows cannot name a file later that was made without a name
}

NewFile CreateHidden(const std::string& path) {
    // Marked for deletion at once, so the system removes it if the process dies; only the short
    // step from the file's creation to that mark could leave an empty file behind.
    NewFile file;
    const std::optional<std::wstring> wide = SystemPath(path);
    if (!wide) {
        file.error = WriteError::NameTooLong;  // no UTF-8: no name Windows could take
        return file;
    }
    // DELETE: to mark the file, to take the mark back, and to rename it by its handle. Other
    // programs (a virus scanner) may only look at it meanwhile, and must share its deletion.
    HANDLE handle =
        CreateFileW(wide->c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        file.taken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        file.error = ErrorOf(code);
        return file;
    }
    if (!MarkForDeletion(handle, true)) {
        file.error = ErrorOf(GetLastError());
        CloseHandle(handle);
        DeleteFileW(wide->c_str());
        return file;
    }
    file.handle = reinterpret_cast<Handle>(handle);
    file.vanishes = true;
    return file;
}

WriteError MakeExecutable(Handle) {
    // Windows marks no file as runnable: a program is one by its name.
    return WriteError::None;
}

bool DeleteOnClose(Handle handle) {
    return MarkForDeletion(Of(handle), true);
}

bool Flush(Handle handle) {
    return FlushFileBuffers(Of(handle)) != 0;
}

WriteError MoveIntoPlace(Handle& handle, std::string& tempPath, const std::string& finalPath,
                         bool& vanishes) {
    const std::optional<std::wstring> to = SystemPath(finalPath);
    if (!to)
        return WriteError::NotFolder;
    // The copy is an ordinary file once it has its name (times of 0 stay as they are).
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(Of(handle), FileBasicInfo, &basic, sizeof basic);
    // From here until the move, a killed process leaves the whole file under its hidden name.
    if (!MarkForDeletion(Of(handle), false))
        return LastWriteError();
    vanishes = false;
    // Another program (a viewer, a virus scanner, the search indexer) may hold the old file open
    // for a moment without sharing its deletion: the move is tried again for about two seconds.
    for (int attempt = 0;; ++attempt) {
        if (RenameOpenFile(Of(handle), *to)) {
            tempPath.clear();
            if (!CloseHandle(Of(std::exchange(handle, NoHandle))))
                return LastWriteError();
            return WriteError::None;
        }
        const DWORD error = GetLastError();
        if (attempt >= 20 || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION &&
                              error != ERROR_LOCK_VIOLATION))
            break;
        Sleep(100);
    }
    return LastWriteError();
}

}  // namespace calls

}  // namespace platform
