// File services over Win32: listings, file kinds and identities, folders and atomic replacement
// (through a handle the system deletes with the process until the file is complete), with the
// wide-character calls under UTF-8 paths.
#include "platform/files.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/paths.h"
#include "platform/system.h"
#include "wide.h"

namespace platform {

namespace {

using win32::Narrow;
using win32::SystemPath;

HANDLE Handle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

constexpr std::intptr_t NoHandle = -1;  // INVALID_HANDLE_VALUE's bits

void Close(std::intptr_t& handle) {
    if (handle != NoHandle)
        CloseHandle(Handle(handle));
    handle = NoHandle;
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

std::optional<std::string> ReadHandleToEnd(HANDLE handle) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
            // The writer of a pipe closing its end is the end of the input.
            if (GetLastError() == ERROR_BROKEN_PIPE)
                return bytes;
            return std::nullopt;
        }
        if (got == 0)
            return bytes;
        bytes.append(buffer, got);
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

WriteError PrepareWritableFolder(const std::string& folder, bool* made) {
    if (made)
        *made = false;
    const std::optional<std::wstring> wide = SystemPath(folder);
    if (!wide)
        return WriteError::NotFolder;
    if (HasNameTooLong(folder))
        return WriteError::NameTooLong;
    const bool madeHere = CreateDirectoryW(wide->c_str(), nullptr) != 0;
    if (made)
        *made = madeHere;
    if (!madeHere && GetLastError() != ERROR_ALREADY_EXISTS)
        return ErrorOf(GetLastError());
    if (KindOf(folder) != FileKind::Folder)
        return WriteError::NotFolder;
    // The folder's attributes do not tell its access rights; creating a file does.
    WriteError why = WriteError::None;
    if (!AtomicFile::Create(JoinPath(folder, "probe"), &why))
        return why;
    return WriteError::None;  // the probe is dropped without a name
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
    std::optional<std::string> bytes = ReadHandleToEnd(handle);
    CloseHandle(handle);
    return bytes;
}

std::optional<std::string> ReadStandardInput() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE)
        return std::string();
    return ReadHandleToEnd(input);
}

std::optional<InputFile> InputFile::Open(const std::string& path) {
    // Devices are refused by name before anything opens them: opening one can wait or act.
    const std::optional<std::wstring> wide = SystemPath(path);
    if (!wide)
        return std::nullopt;
    HANDLE handle = OpenForReading(*wide);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    InputFile file;
    file.handle_ = reinterpret_cast<std::intptr_t>(handle);
    LARGE_INTEGER size{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size))
        return std::nullopt;
    file.size_ = static_cast<std::uint64_t>(size.QuadPart);
    return file;
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, NoHandle)), size_(other.size_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        Close(handle_);
        handle_ = std::exchange(other.handle_, NoHandle);
        size_ = other.size_;
    }
    return *this;
}

InputFile::~InputFile() {
    Close(handle_);
}

std::size_t InputFile::Read(void* into, std::size_t size) {
    auto* bytes = static_cast<char*>(into);
    std::size_t done = 0;
    while (done < size) {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(Handle(handle_), bytes + done, ask, &got, nullptr) || got == 0)
            break;
        done += got;
    }
    return done;
}

std::optional<std::string> InputFile::ReadAll(std::size_t maxBytes) {
    LARGE_INTEGER start{};
    LARGE_INTEGER size{};
    if (!SetFilePointerEx(Handle(handle_), start, nullptr, FILE_BEGIN) ||
        !GetFileSizeEx(Handle(handle_), &size) ||
        static_cast<std::uint64_t>(size.QuadPart) > maxBytes)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    bytes.resize(Read(bytes.data(), bytes.size()));  // a file that shrank meanwhile: what is there
    return bytes;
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

std::optional<AtomicFile> AtomicFile::Create(const std::string& finalPath, WriteError* why,
                                             const CreateOptions&) {
    // Windows marks no file as runnable: a program is one by its name, so `executable` asks for
    // nothing here.
    WriteError ignored = WriteError::None;
    WriteError& error = why ? *why : ignored;
    error = WriteError::NotFolder;
    if (finalPath.empty() || win32::IsDeviceName(finalPath))
        return std::nullopt;
    if (HasNameTooLong(finalPath)) {
        error = WriteError::NameTooLong;
        return std::nullopt;
    }
    AtomicFile file;
    file.finalPath_ = finalPath;
    // A hidden name beside the final one, so that the move at the end stays on one volume. Marked
    // for deletion at once, so the system removes it if the process dies; only the short step
    // from the file's creation to that mark could leave an empty file behind.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = HiddenNameBeside(finalPath, ThisWriter(), "tmp");
        const std::optional<std::wstring> wide = SystemPath(temp);
        if (!wide) {
            error = WriteError::NameTooLong;  // no UTF-8: no name Windows could take
            return std::nullopt;
        }
        // DELETE: to mark the file, to take the mark back, and to rename it by its handle. Other
        // programs (a virus scanner) may only look at it meanwhile, and must share its deletion.
        HANDLE handle = CreateFileW(wide->c_str(), GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            if (!MarkForDeletion(handle, true)) {
                error = ErrorOf(GetLastError());
                CloseHandle(handle);
                DeleteFileW(wide->c_str());
                return std::nullopt;
            }
            file.handle_ = reinterpret_cast<std::intptr_t>(handle);
            file.vanishes_ = true;
            file.tempPath_ = std::move(temp);
            error = WriteError::None;
            return file;
        }
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            error = ErrorOf(code);
            return std::nullopt;
        }
    }
    error = WriteError::Other;  // every hidden name was taken
    return std::nullopt;
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept {
    *this = std::move(other);
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        Discard();
        handle_ = std::exchange(other.handle_, NoHandle);
        vanishes_ = other.vanishes_;
        failed_ = other.failed_;
        error_ = other.error_;
        finalPath_ = std::move(other.finalPath_);
        tempPath_ = std::move(other.tempPath_);
        other.tempPath_.clear();
    }
    return *this;
}

AtomicFile::~AtomicFile() {
    Discard();
}

void AtomicFile::Discard() {
    // The file goes with its last handle; a file whose mark cannot be set again goes by its name.
    const bool marked = handle_ == NoHandle || MarkForDeletion(Handle(handle_), true);
    Close(handle_);
    if (!marked && !tempPath_.empty()) {
        if (const std::optional<std::wstring> wide = SystemPath(tempPath_))
            DeleteFileW(wide->c_str());
    }
    tempPath_.clear();
}

bool AtomicFile::Write(const void* data, std::size_t size) {
    if (handle_ == NoHandle || failed_)
        return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(Handle(handle_), bytes, ask, &put, nullptr) || put == 0) {
            failed_ = true;
            error_ = ErrorOf(GetLastError());
            return false;
        }
        bytes += put;
        size -= put;
    }
    return true;
}

bool AtomicFile::Commit(bool durable) {
    if (handle_ == NoHandle || failed_) {
        Discard();
        return false;
    }
    if (durable && !FlushFileBuffers(Handle(handle_)))
        return Fail();
    const std::optional<std::wstring> to = SystemPath(finalPath_);
    if (!to) {
        error_ = WriteError::NotFolder;
        Discard();
        return false;
    }
    // The copy is an ordinary file once it has its name (times of 0 stay as they are).
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(Handle(handle_), FileBasicInfo, &basic, sizeof basic);
    // From here until the move, a killed process leaves the whole file under its hidden name.
    if (!MarkForDeletion(Handle(handle_), false))
        return Fail();
    vanishes_ = false;
    // Another program (a viewer, a virus scanner, the search indexer) may hold the old file open
    // for a moment without sharing its deletion: the move is tried again for about two seconds.
    for (int attempt = 0;; ++attempt) {
        if (RenameOpenFile(Handle(handle_), *to)) {
            tempPath_.clear();
            if (!CloseHandle(Handle(std::exchange(handle_, NoHandle)))) {
                error_ = ErrorOf(GetLastError());
                return false;
            }
            return true;
        }
        const DWORD error = GetLastError();
        if (attempt >= 20 || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION &&
                              error != ERROR_LOCK_VIOLATION))
            break;
        Sleep(100);
    }
    return Fail();
}

bool AtomicFile::Fail() {
    error_ = ErrorOf(GetLastError());  // before Discard's own calls change it
    Discard();
    return false;
}

}  // namespace platform
