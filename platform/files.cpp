// File services over POSIX: listings by wildcard, whole-file reads and atomic replacement.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace platform {

namespace {

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<DirEntry> ListFolder(const std::string& folder, std::string_view pattern) {
    std::vector<DirEntry> entries;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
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
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

bool MakeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes) {
    std::optional<InputFile> file = InputFile::Open(path);
    if (!file || file->Size() > maxBytes)
        return std::nullopt;
    return file->ReadAll(maxBytes);
}

std::optional<InputFile> InputFile::Open(const std::string& path) {
    // O_NONBLOCK: a FIFO named like a picture would otherwise hold the open until some writer
    // came; it is refused below as every other file that is not a plain file.
    InputFile file;
    file.fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file.fd_ < 0)
        return std::nullopt;
    struct stat st {};
    if (fstat(file.fd_, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    file.size_ = static_cast<std::uint64_t>(st.st_size);
    return file;
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
    }
    return *this;
}

InputFile::~InputFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::size_t InputFile::Read(void* into, std::size_t size) {
    auto* bytes = static_cast<char*>(into);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd_, bytes + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::optional<std::string> InputFile::ReadAll(std::size_t maxBytes) {
    if (::lseek(fd_, 0, SEEK_SET) != 0)
        return std::nullopt;
    struct stat st {};
    if (fstat(fd_, &st) != 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes)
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

std::optional<AtomicFile> AtomicFile::Create(const std::string& finalPath) {
    if (finalPath.empty())
        return std::nullopt;
    AtomicFile file;
    file.finalPath_ = finalPath;
    const std::string folder = FolderOf(finalPath);
    file.fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (file.fd_ >= 0) {
        file.anonymous_ = true;
        return file;
    }
    // No O_TMPFILE here: a hidden, unique name beside the final one.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(::getpid()),
                      counter.fetch_add(1));
        std::string temp = folder + "/." + BaseName(finalPath) + suffix;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file.fd_ = fd;
            file.tempPath_ = std::move(temp);
            return file;
        }
        if (errno != EEXIST)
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
        ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
    tempPath_.clear();
}

bool AtomicFile::Write(const void* data, std::size_t size) {
    if (fd_ < 0 || failed_)
        return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd_, bytes, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            failed_ = true;
            return false;
        }
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool AtomicFile::Commit(bool durable) {
    if (fd_ < 0 || failed_) {
        Discard();
        return false;
    }
    if (durable && ::fsync(fd_) != 0) {
        Discard();
        return false;
    }
    if (anonymous_) {
        // Give the finished file a hidden name first; rename() then replaces the final one in
        // a single step (linkat cannot overwrite).
        static std::atomic<unsigned> counter{0};
        const std::string procPath = "/proc/self/fd/" + std::to_string(fd_);
        for (int attempt = 0; attempt < 100 && tempPath_.empty(); ++attempt) {
            char suffix[64];
            std::snprintf(suffix, sizeof suffix, ".%ld.%u.new", static_cast<long>(::getpid()),
                          counter.fetch_add(1));
            std::string temp = FolderOf(finalPath_) + "/." + BaseName(finalPath_) + suffix;
            if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                tempPath_ = std::move(temp);
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (tempPath_.empty()) {
            Discard();
            return false;
        }
    }
    if (::close(fd_) != 0) {
        fd_ = -1;
        Discard();
        return false;
    }
    fd_ = -1;
    if (::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
        Discard();
        return false;
    }
    tempPath_.clear();
    return true;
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
