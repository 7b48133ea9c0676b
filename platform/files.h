// File services of the program: folder listings by wildcard, whole-file reads, file kinds and
// identities, folders made and removed, and files that appear under their final name only when
// they are complete.
#pragma once

#include <compare>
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

// What a path names, links followed.
enum class FileKind {
    Missing,  // nothing, or nothing that can be examined
    File,     // a plain file
    Folder,
    Other,  // a FIFO, a device, a socket
};
FileKind KindOf(const std::string& path);

// Which file a path names, whatever name it was reached by (links followed): two paths with the
// same identity are the same file.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    auto operator<=>(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOf(const std::string& path);

// The file a symbolic link finally names, resolved; nothing when `path` is no link or its target
// cannot be resolved.
std::optional<std::string> LinkTarget(const std::string& path);

// Creates one folder; false also when it exists already.
bool MakeFolder(const std::string& path);

// Creates the folder and every missing parent, each new one private to the user. True when the
// folder exists afterwards.
bool MakeFolders(const std::string& path);

// Removes a file (not a folder). True also when there was nothing to remove.
bool RemoveFile(const std::string& path);

// Removes a folder and everything in it; true when nothing of it is left.
bool RemoveTree(const std::string& path);

// A new, empty folder that only this user may enter, in the system's folder for temporary
// files, named after `tag`. Nothing when none can be made.
std::optional<std::string> MakeTempFolder(std::string_view tag);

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
// leaves nothing behind). None when the folder can take files. `made`, when not null, tells
// whether this call made the folder.
WriteError PrepareWritableFolder(const std::string& folder, bool* made = nullptr);

// Removes a folder only when it is empty; false when it is not removed.
bool RemoveEmptyFolder(const std::string& folder);

// The whole file, or nothing when it cannot be read or is larger than `maxBytes`.
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes);

// Everything a file gives until its end, also a pipe's or a device's (waiting for it as long as
// it takes); nothing when it cannot be opened or a read fails.
std::optional<std::string> ReadToEnd(const std::string& path);
// The same for standard input.
std::optional<std::string> ReadStandardInput();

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

    std::intptr_t handle_ = -1;  // the system's own: a descriptor on Linux, a HANDLE on Windows
    std::uint64_t size_ = 0;
};

// Size in bytes, or -1 when the file cannot be examined.
std::int64_t FileSize(const std::string& path);

// How a new file is made.
struct CreateOptions {
    // Runnable as a program by whoever may read it (the user's umask still decides who may
    // read); where files carry no such mark, nothing.
    bool executable = false;
};

// A file written under a hidden temporary identity in the folder of its final path and moved to
// that path by Commit() only when everything was written. Dropping it without Commit() leaves
// neither a partial file nor a temporary name behind, and neither does a process that is killed
// while it writes: on Linux the file has no name until its data is complete (where the file system
// allows that), on Windows the system deletes it with the process. What a killed process can leave
// is a hidden name in the short step between the end of the data and the move (and on Linux file
// systems without unnamed files, a hidden name for the whole write); RemoveAbandonedHiddenFiles
// takes those away.
class AtomicFile {
  public:
    // `why`, when not null, says why nothing was created.
    static std::optional<AtomicFile> Create(const std::string& finalPath, WriteError* why = nullptr,
                                            const CreateOptions& options = {});
    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Writes all bytes (retrying short writes); false on any error, which also spoils Commit().
    bool Write(const void* data, std::size_t size);
    // Replaces the final path with the finished file. False when any write failed or the move did.
    // `durable` also flushes the data to the disk first (for the settings file).
    bool Commit(bool durable = false);
    // Why the last Write() or Commit() failed; None before any failure.
    WriteError error() const { return error_; }
    // True when a process killed before Commit() leaves nothing of this file (see above); false
    // where the file system made it take its hidden name from the start.
    bool VanishesWithProcess() const { return vanishes_; }

  private:
    AtomicFile() = default;
    void Discard();
    // Notes the system's last error as the error, discards the file, and gives false.
    bool Fail();

    std::intptr_t handle_ = -1;  // as InputFile's
    // Nothing of it outlives a killed process before Commit(): it has no name yet (Linux), or
    // the system deletes it with the process (Windows).
    bool vanishes_ = false;
    bool failed_ = false;
    WriteError error_ = WriteError::None;
    std::string finalPath_;
    std::string tempPath_;  // the hidden name, once it has one
};

// Who writes a hidden file: a process, and the machine and system it runs on (a mark made from
// the machine's name and the system's), so that process ids are only ever judged on the machine
// and the system that gave them out, also in folders that several machines share.
struct HiddenWriter {
    std::uint32_t machine = 0;
    unsigned long process = 0;
    auto operator<=>(const HiddenWriter&) const = default;
};

// This process on this machine.
HiddenWriter ThisWriter();

// The hidden name beside `finalPath` that an AtomicFile is written under,
// ".NAME.MACHINE-PROCESS.N.TAG" (MACHINE eight hex digits, PROCESS and N decimal), unique in this
// process. NAME is cut (at a character's boundary) so that the hidden name stays within the file
// systems' 255-unit limit whenever the final name itself does.
std::string HiddenNameBeside(const std::string& finalPath, const HiddenWriter& writer,
                             const char* tag);

// The writer named by a hidden name of exactly that pattern with the tag "tmp" or "new"; nothing
// for every other name.
std::optional<HiddenWriter> WriterOfHiddenName(std::string_view name);

// Removes the hidden files in `folder` (not below it) that a process of this machine wrote and left
// behind when it was killed: names of exactly the pattern above whose process has ended. A name of
// any other pattern, one of another machine or system, and one whose process still runs (or whose
// id has been given to another process meanwhile) stay. Gives the number of files removed.
int RemoveAbandonedHiddenFiles(const std::string& folder);

// Writes the bytes as one AtomicFile.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, bool durable = false,
                         const CreateOptions& options = {});

}  // namespace platform
