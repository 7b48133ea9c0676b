// File services of the program: folder listings by wildcard, whole-file reads, and files that
// appear under their final name only when they are complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// "*" and "?" wildcards; letters match without regard to case (A.JPG matches "*.jpg").
bool WildcardMatch(std::string_view pattern, std::string_view name);

struct DirEntry {
    std::string name;  // the file system's own bytes
    bool isDirectory = false;
};

// The entries directly inside `folder` whose names match `pattern`, sorted by name (byte order).
// A folder that is missing or unreadable gives an empty list. "." and ".." are never listed.
std::vector<DirEntry> ListFolder(const std::string& folder, std::string_view pattern);

// Creates one folder; false also when it exists already.
bool MakeFolder(const std::string& path);

// Why a file could not be written, told apart where a user can do something about it.
enum class WriteError {
    None,          // written
    NoPermission,  // the folder or file may not be written by this user
    NoSpace,       // the disk (or the user's quota) is full
    ReadOnly,      // the file system is mounted read-only
    NameTooLong,   // the path or one of its names is longer than the file system takes
    NotFolder,     // the path's folder is missing or is no folder
    Other,         // any other failure (an I/O error)
};

// Makes `folder` unless it exists, and makes sure a file can be created in it (a probe that
// leaves nothing behind). None when the folder can take files.
WriteError PrepareWritableFolder(const std::string& folder);

// The whole file, or nothing when it cannot be read or is larger than `maxBytes`.
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes);

// A plain file opened for reading, front to back or whole. A folder, a FIFO or a device named
// like a picture is not opened.
class InputFile {
  public:
    static std::optional<InputFile> Open(const std::string& path);
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // The size when it was opened.
    std::uint64_t Size() const { return size_; }
    // The next `size` bytes; fewer only at the end of the file or on an error.
    std::size_t Read(void* into, std::size_t size);
    // The whole file from its first byte, as it stands now (it may have grown or shrunk since it
    // was opened), or nothing when it is larger than `maxBytes` or cannot be read again.
    std::optional<std::string> ReadAll(std::size_t maxBytes);

  private:
    InputFile() = default;

    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Size in bytes, or -1 when the file cannot be examined.
std::int64_t FileSize(const std::string& path);

// A file written under a hidden temporary identity in the folder of its final path and moved to
// that path by Commit() only when everything was written. Dropping it without Commit() leaves
// neither a partial file nor a temporary name behind (on file systems with O_TMPFILE; elsewhere
// the hidden temporary file is removed).
class AtomicFile {
  public:
    // `why`, when not null, says why nothing was created.
    static std::optional<AtomicFile> Create(const std::string& finalPath,
                                            WriteError* why = nullptr);
    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    int fd() const { return fd_; }
    // Writes all bytes (retrying short writes); false on any error, which also spoils Commit().
    bool Write(const void* data, std::size_t size);
    // Replaces the final path with the finished file. False when any write failed or the move did.
    // `durable` also flushes the data to the disk first (for the settings file).
    bool Commit(bool durable = false);
    // Why the last Write() or Commit() failed; None before any failure.
    WriteError error() const { return error_; }

  private:
    AtomicFile() = default;
    void Discard();
    // Notes errno as the error, discards the file, and gives false.
    bool Fail();

    int fd_ = -1;
    bool anonymous_ = false;  // O_TMPFILE: no name until Commit()
    bool failed_ = false;
    WriteError error_ = WriteError::None;
    std::string finalPath_;
    std::string tempPath_;  // the hidden name when the file system has no O_TMPFILE
};

// Writes the bytes as one AtomicFile.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, bool durable = false);

}  // namespace platform
