// File services over POSIX: listings, file kinds and identities, folders, and the file calls under
// files.cpp's input and atomic files (an unnamed O_TMPFILE file, linked and renamed into place).
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "file_calls.h"
#include "platform/paths.h"
#include "platform/system.h"

namespace platform {

namespace {

int Fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// What the user can be told about a failed write, from the system's error code.
WriteError ErrorOf(int code) {
    switch (code) {
        case EACCES:
        case EPERM:
            return WriteError::NoPermission;
        case ENOSPC:
        case EDQUOT:
            return WriteError::NoSpace;
        case EROFS:
            return WriteError::ReadOnly;
        case ENAMETOOLONG:
            return WriteError::NameTooLong;
        case ENOENT:
        case ENOTDIR:
            return WriteError::NotFolder;
        default:
            return WriteError::Other;
    }
}

}  // namespace

std::vector<DirEntry> ListFolder(const std::string& folder, std::string_view pattern) {
    std::vector<DirEntry> entries;
    // Closed also when the list cannot grow (no memory for a folder of a million names).
    const std::unique_ptr<DIR, int (*)(DIR*)> open(opendir(folder.empty() ? "." : folder.c_str()),
                                                   closedir);
    DIR* dir = open.get();
    if (!dir)
        return entries;
    const int dirFd = dirfd(dir);
    while (const dirent* e = readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..")
            continue;
        if (!WildcardMatch(pattern, name))
            continue;
        bool isDir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st {};
            isDir = fstatat(dirFd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({std::string(name), isDir});
    }
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

FileKind KindOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return FileKind::Missing;
    if (S_ISREG(st.st_mode))
        return FileKind::File;
    if (S_ISDIR(st.st_mode))
        return FileKind::Folder;
    return FileKind::Other;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<std::string> LinkTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return std::nullopt;
    std::error_code ec;
    auto target = std::filesystem::canonical(path, ec);
    if (ec)
        return std::nullopt;
    return target.string();
}

bool MakeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0;
}

bool RemoveEmptyFolder(const std::string& folder) {
    return ::rmdir(folder.c_str()) == 0;
}

bool MakeFolders(const std::string& path) {
    // 0700, as the XDG rules ask for the base folders this makes.
    if (path.empty())
        return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string parent = path.substr(0, slash);
        if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveFile(const std::string& path) {
    return path.empty() || ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool RemoveTree(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return !error;
}

std::optional<std::string> MakeTempFolder(std::string_view tag) {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error)
        base = "/tmp";
    std::string pattern = (base / (std::string(tag) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return std::nullopt;
    return pattern;
}

std::optional<std::string> ReadToEnd(const std::string& path) {
    calls::Handle handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return std::nullopt;
    std::optional<std::string> bytes = calls::ReadToEndOf(handle);
    calls::Close(handle);
    return bytes;
}

std::optional<std::string> ReadStandardInput() {
    return calls::ReadToEndOf(STDIN_FILENO);
}

std::int64_t FileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

namespace calls {

void Close(Handle& handle) {
    if (handle >= 0)
        ::close(Fd(handle));
    handle = NoHandle;
}

WriteError LastWriteError() {
    return ErrorOf(errno);
}

Handle OpenPlainFile(const std::string& path, std::uint64_t& size) {
    // O_NONBLOCK: a FIFO named like a picture would otherwise hold the open until some writer
    // came; it is refused below as every other file that is not a plain file.
    Handle handle = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return NoHandle;
    struct stat st {};
    if (fstat(Fd(handle), &st) != 0 || !S_ISREG(st.st_mode)) {
        Close(handle);
        return NoHandle;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return handle;
}

std::ptrdiff_t ReadSome(Handle handle, void* into, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(Fd(handle), into, size);
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 ? -1 : got;
    }
}

std::optional<std::uint64_t> Rewind(Handle handle) {
    if (::lseek(Fd(handle), 0, SEEK_SET) != 0)
        return std::nullopt;
    struct stat st {};
    if (fstat(Fd(handle), &st) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::size_t WriteSome(Handle handle, const void* data, std::size_t size, WriteError& why) {
    for (;;) {
        const ssize_t put = ::write(Fd(handle), data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            why = put < 0 ? ErrorOf(errno) : WriteError::NoSpace;
            return 0;
        }
        return static_cast<std::size_t>(put);
    }
}

WriteError MakeFolderForFiles(const std::string& folder, bool& made) {
    made = ::mkdir(folder.c_str(), 0777) == 0;
    if (!made && errno != EEXIST)
        return ErrorOf(errno);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return ErrorOf(errno);
    if (!S_ISDIR(st.st_mode))
        return WriteError::NotFolder;
    return WriteError::None;
}

WriteError CheckNewPath(const std::string&) {
    return WriteError::None;  // the calls themselves say what is wrong
}

Handle CreateUnnamed(const std::string& finalPath) {
    // O_TMPFILE where the file system has it: the file has no name at all until it is complete.
    // Without it (FAT, exFAT, network file systems) the file is made under its hidden name: Linux
    // cannot give a name to a file that has none except one made by O_TMPFILE, and holding a
    // whole copy in memory until its end would bypass the pictures' memory budget.
    const Handle handle =
        ::open(FolderOf(finalPath).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    return handle >= 0 ? handle : NoHandle;
}

NewFile CreateHidden(const std::string& path) {
    NewFile file;
    file.handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file.handle >= 0)
        return file;
    file.handle = NoHandle;
    file.taken = errno == EEXIST;
    file.error = ErrorOf(errno);
    return file;
}

WriteError MakeExecutable(Handle handle) {
    // An execute bit wherever the new file (after the umask) grants reading.
    struct stat st {};
    if (::fstat(Fd(handle), &st) != 0)
        return ErrorOf(errno);
    const mode_t mode = st.st_mode & 07777;
    if (::fchmod(Fd(handle), mode | ((mode & 0444) >> 2)) != 0)
        return ErrorOf(errno);
    return WriteError::None;
}

bool DeleteOnClose(Handle) {
    return false;  // an unnamed file goes with its last descriptor anyway; a named one by name
}

bool Flush(Handle handle) {
    return ::fsync(Fd(handle)) == 0;
}

WriteError MoveIntoPlace(Handle& handle, std::string& tempPath, const std::string& finalPath,
                         bool& vanishes) {
    if (vanishes) {
        // Give the finished file a hidden name first; rename() then replaces the final one in
        // a single step (linkat cannot overwrite).
        const std::string procPath = "/proc/self/fd/" + std::to_string(handle);
        for (int attempt = 0; attempt < 100 && tempPath.empty(); ++attempt) {
            std::string temp = HiddenNameBeside(finalPath, ThisWriter(), "new");
            if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                tempPath = std::move(temp);
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (tempPath.empty())
            return ErrorOf(errno);
    }
    const int fd = Fd(std::exchange(handle, NoHandle));
    if (::close(fd) != 0)
        return ErrorOf(errno);
    if (::rename(tempPath.c_str(), finalPath.c_str()) != 0)
        return ErrorOf(errno);
    tempPath.clear();
    return WriteError::None;
}

}  // namespace calls

}  // namespace platform
