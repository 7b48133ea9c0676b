// File services over POSIX: listings, file kinds and identities, folders, and atomic replacement.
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

#include "platform/paths.h"

namespace platform {

namespace {

int Fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

void CloseHandle(std::intptr_t& handle) {
    if (handle >= 0)
        ::close(Fd(handle));
    handle = -1;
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

std::optional<std::string> ReadFdToEnd(int fd) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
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

WriteError PrepareWritableFolder(const std::string& folder, bool* made) {
    const bool madeHere = ::mkdir(folder.c_str(), 0777) == 0;
    if (made)
        *made = madeHere;
    if (!madeHere && errno != EEXIST)
        return ErrorOf(errno);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return ErrorOf(errno);
    if (!S_ISDIR(st.st_mode))
        return WriteError::NotFolder;
    // Permission bits do not tell a read-only mount or an ACL; creating a file does.
    WriteError why = WriteError::None;
    if (!AtomicFile::Create(JoinPath(folder, "probe"), &why))
        return why;
    return WriteError::None;  // the probe is dropped without a name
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> bytes = ReadFdToEnd(fd);
    ::close(fd);
    return bytes;
}

std::optional<std::string> ReadStandardInput() {
    return ReadFdToEnd(STDIN_FILENO);
}

std::optional<InputFile> InputFile::Open(const std::string& path) {
    // O_NONBLOCK: a FIFO named like a picture would otherwise hold the open until some writer
    // came; it is refused below as every other file that is not a plain file.
    InputFile file;
    file.handle_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file.handle_ < 0)
        return std::nullopt;
    struct stat st {};
    if (fstat(Fd(file.handle_), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    file.size_ = static_cast<std::uint64_t>(st.st_size);
    return file;
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), size_(other.size_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        CloseHandle(handle_);
        handle_ = std::exchange(other.handle_, -1);
        size_ = other.size_;
    }
    return *this;
}

InputFile::~InputFile() {
    CloseHandle(handle_);
}

std::size_t InputFile::Read(void* into, std::size_t size) {
    auto* bytes = static_cast<char*>(into);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(Fd(handle_), bytes + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::optional<std::string> InputFile::ReadAll(std::size_t maxBytes) {
    if (::lseek(Fd(handle_), 0, SEEK_SET) != 0)
        return std::nullopt;
    struct stat st {};
    if (fstat(Fd(handle_), &st) != 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    bytes.resize(Read(bytes.data(), bytes.size()));  // a file that shrank meanwhile: what is there
    return bytes;
}

std::int64_t FileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::optional<AtomicFile> AtomicFile::Create(const std::string& finalPath, WriteError* why,
                                             const CreateOptions& options) {
    WriteError ignored = WriteError::None;
    WriteError& error = why ? *why : ignored;
    error = WriteError::NotFolder;
    if (finalPath.empty())
        return std::nullopt;
    AtomicFile file;
    file.finalPath_ = finalPath;
    // O_TMPFILE where the file system has it: the file has no name at all until Commit(). Without
    // it (FAT, exFAT, network file systems) the file is made under its hidden name: Linux cannot
    // give a name to a file that has none except one made by O_TMPFILE, and holding a whole copy
    // in memory until its end would bypass the pictures' memory budget. A killed run's file under
    // that name is removed by the next run (RemoveAbandonedHiddenFiles).
    file.handle_ = ::open(FolderOf(finalPath).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (file.handle_ >= 0) {
        file.vanishes_ = true;
    } else {
        for (int attempt = 0; attempt < 100 && file.handle_ < 0; ++attempt) {
            std::string temp = HiddenNameBeside(finalPath, ThisWriter(), "tmp");
            file.handle_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (file.handle_ >= 0) {
                file.tempPath_ = std::move(temp);
            } else if (errno != EEXIST) {
                error = ErrorOf(errno);
                return std::nullopt;
            }
        }
        if (file.handle_ < 0) {
            error = WriteError::Other;  // every hidden name was taken
            return std::nullopt;
        }
    }
    if (options.executable) {
        // An execute bit wherever the new file (after the umask) grants reading.
        struct stat st {};
        if (::fstat(Fd(file.handle_), &st) != 0) {
            error = ErrorOf(errno);
            return std::nullopt;
        }
        const mode_t mode = st.st_mode & 07777;
        if (::fchmod(Fd(file.handle_), mode | ((mode & 0444) >> 2)) != 0) {
            error = ErrorOf(errno);
            return std::nullopt;
        }
    }
    error = WriteError::None;
    return file;
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept {
    *this = std::move(other);
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        Discard();
        handle_ = std::exchange(other.handle_, -1);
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
    CloseHandle(handle_);
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
    tempPath_.clear();
}

bool AtomicFile::Write(const void* data, std::size_t size) {
    if (handle_ < 0 || failed_)
        return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(Fd(handle_), bytes, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            failed_ = true;
            error_ = put < 0 ? ErrorOf(errno) : WriteError::NoSpace;
            return false;
        }
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool AtomicFile::Fail() {
    error_ = ErrorOf(errno);  // before Discard's own calls change it
    Discard();
    return false;
}

bool AtomicFile::Commit(bool durable) {
    if (handle_ < 0 || failed_) {
        Discard();
        return false;
    }
    if (durable && ::fsync(Fd(handle_)) != 0)
        return Fail();
    if (vanishes_) {
        // Give the finished file a hidden name first; rename() then replaces the final one in
        // a single step (linkat cannot overwrite).
        const std::string procPath = "/proc/self/fd/" + std::to_string(handle_);
        for (int attempt = 0; attempt < 100 && tempPath_.empty(); ++attempt) {
            std::string temp = HiddenNameBeside(finalPath_, ThisWriter(), "new");
            if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                tempPath_ = std::move(temp);
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (tempPath_.empty())
            return Fail();
    }
    const int fd = Fd(std::exchange(handle_, -1));
    if (::close(fd) != 0)
        return Fail();
    if (::rename(tempPath_.c_str(), finalPath_.c_str()) != 0)
        return Fail();
    tempPath_.clear();
    return true;
}

}  // namespace platform
