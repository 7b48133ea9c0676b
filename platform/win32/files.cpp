// File services over Win32: listings by wildcard, whole-file reads and atomic replacement, with
// UTF-16 calls under UTF-8 paths. Handles live in C runtime descriptors so that the descriptor
// the interface hands out is one the program can write to.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

#include "platform/files.h"
#include "platform/win32/wide.h"

namespace platform {

namespace {

using win32::Narrow;
using win32::SystemPath;

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    if (slash == std::string::npos) {
        // "C:name" lives in the current folder of drive C.
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    }
    if (slash == 0 || (slash == 2 && path[1] == ':'))
        return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of("\\/:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    const char last = folder.back();
    return last == '\\' || last == '/' || last == ':' ? folder + name : folder + "\\" + name;
}

// A handle turned into a C runtime descriptor that owns it from then on; -1 when that fails
// (the handle is closed then).
int Adopt(HANDLE handle, int flags) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (fd < 0)
        CloseHandle(handle);
    return fd;
}

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

std::vector<DirEntry> ListFolder(const std::string& folder, std::string_view pattern) {
    std::vector<DirEntry> entries;
    const std::optional<std::wstring> wide = SystemPath(JoinPath(folder.empty() ? "." : folder, "*"));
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
        // Matched on the real name only: Windows' own patterns also match the short 8.3 names.
        std::string name = Narrow(wideName);
        if (!WildcardMatch(pattern, name))
            continue;
        entries.push_back({std::move(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

bool MakeFolder(const std::string& path) {
    const std::optional<std::wstring> wide = SystemPath(path);
    return wide && CreateDirectoryW(wide->c_str(), nullptr) != 0;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes) {
    std::optional<InputFile> file = InputFile::Open(path);
    if (!file || file->Size() > maxBytes)
        return std::nullopt;
    return file->ReadAll(maxBytes);
}

std::optional<InputFile> InputFile::Open(const std::string& path) {
    // Devices are refused by name before anything opens them: opening one can wait or act.
    const std::optional<std::wstring> wide = SystemPath(path);
    if (!wide)
        return std::nullopt;
    // Other programs may go on reading, writing or renaming the file meanwhile, as on Linux.
    HANDLE handle = CreateFileW(wide->c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    LARGE_INTEGER size{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
        CloseHandle(handle);
        return std::nullopt;
    }
    InputFile file;
    file.fd_ = Adopt(handle, _O_RDONLY | _O_BINARY);
    if (file.fd_ < 0)
        return std::nullopt;
    file.size_ = static_cast<std::uint64_t>(size.QuadPart);
    return file;
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            _close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
    }
    return *this;
}

InputFile::~InputFile() {
    if (fd_ >= 0)
        _close(fd_);
}

std::size_t InputFile::Read(void* into, std::size_t size) {
    auto* bytes = static_cast<char*>(into);
    const HANDLE handle = HandleOf(fd_);
    std::size_t done = 0;
    while (done < size) {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle, bytes + done, ask, &got, nullptr) || got == 0)
            break;
        done += got;
    }
    return done;
}

std::optional<std::string> InputFile::ReadAll(std::size_t maxBytes) {
    const HANDLE handle = HandleOf(fd_);
    LARGE_INTEGER start{};
    LARGE_INTEGER size{};
    if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !GetFileSizeEx(handle, &size) ||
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

std::optional<AtomicFile> AtomicFile::Create(const std::string& finalPath) {
    if (finalPath.empty() || win32::IsDeviceName(finalPath))
        return std::nullopt;
    AtomicFile file;
    file.finalPath_ = finalPath;
    // A hidden, unique name beside the final one; the move at the end stays on one volume.
    static std::atomic<unsigned> counter{0};
    const std::string folder = FolderOf(finalPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".%lu.%u.tmp", GetCurrentProcessId(),
                      counter.fetch_add(1));
        std::string temp = JoinPath(folder, "." + BaseName(finalPath) + suffix);
        const std::optional<std::wstring> wide = SystemPath(temp);
        if (!wide)
            return std::nullopt;
        HANDLE handle = CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            file.fd_ = Adopt(handle, _O_WRONLY | _O_BINARY);
            if (file.fd_ < 0) {
                DeleteFileW(wide->c_str());
                return std::nullopt;
            }
            file.tempPath_ = std::move(temp);
            return file;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    return std::nullopt;
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept {
    *this = std::move(other);
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        Discard();
        fd_ = std::exchange(other.fd_, -1);
        anonymous_ = other.anonymous_;
        failed_ = other.failed_;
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
    if (fd_ >= 0)
        _close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) {
        if (const std::optional<std::wstring> wide = SystemPath(tempPath_))
            DeleteFileW(wide->c_str());
    }
    tempPath_.clear();
}

bool AtomicFile::Write(const void* data, std::size_t size) {
    if (fd_ < 0 || failed_)
        return false;
    const HANDLE handle = HandleOf(fd_);
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(handle, bytes, ask, &put, nullptr) || put == 0) {
            failed_ = true;
            return false;
        }
        bytes += put;
        size -= put;
    }
    return true;
}

bool AtomicFile::Commit(bool durable) {
    if (fd_ < 0 || failed_) {
        Discard();
        return false;
    }
    if (durable && !FlushFileBuffers(HandleOf(fd_))) {
        Discard();
        return false;
    }
    const int fd = std::exchange(fd_, -1);
    if (_close(fd) != 0) {
        Discard();
        return false;
    }
    const std::optional<std::wstring> from = SystemPath(tempPath_);
    const std::optional<std::wstring> to = SystemPath(finalPath_);
    if (!from || !to) {
        Discard();
        return false;
    }
    // Another program (a viewer, a virus scanner, the indexer) may hold the old file open for a
    // moment without sharing deletion: the move is tried again for up to about two seconds.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(from->c_str(), to->c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            SetFileAttributesW(to->c_str(), FILE_ATTRIBUTE_NORMAL);
            tempPath_.clear();
            return true;
        }
        const DWORD error = GetLastError();
        if (attempt >= 20 || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION &&
                              error != ERROR_LOCK_VIOLATION))
            break;
        Sleep(100);
    }
    Discard();
    return false;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, bool durable) {
    auto file = AtomicFile::Create(path);
    if (!file)
        return false;
    if (!file->Write(bytes.data(), bytes.size()))
        return false;
    return file->Commit(durable);
}

}  // namespace platform
