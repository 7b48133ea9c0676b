// Paths as the program passes them around: UTF-8 strings (on Linux the file system's own bytes),
// split and joined by the rules of the platform's file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The separator the program writes between a folder and a name.
extern const char PathSeparator;

// True for every character the file system takes as a separator.
bool IsSeparator(char c);

// True where a path may start with a drive letter ("C:").
extern const bool PathsHaveDrives;

// Why the file system would not take a text as one name of a folder or a file.
struct NameFault {
    enum class Kind {
        None,
        Character,  // a character no name may hold (a separator among them): `text`
        Control,    // a control character (a tab, a line end)
        Reserved,   // a name the system keeps for a device ("CON", "NUL"): `text`
    };
    Kind kind = Kind::None;
    std::string text;  // the character, or the reserved name as written
};
// `name` as a whole name, or, with `start`, as the beginning of names that go on after it (a
// file-name prefix): then a reserved name counts only when an extension follows it already.
NameFault FaultInName(std::string_view name, bool start = false);

// True when the path starts at a root of the file system rather than at the current folder (on
// systems with drive letters, also a path that names a drive).
bool IsAbsolutePath(std::string_view path);

// `folder`, one separator and `name`, as given: a folder that ends in a separator gets a second.
std::string JoinPath(std::string_view folder, std::string_view name);

// The folder part of a path: "." for a bare name, the root for a name in the root.
std::string FolderOf(std::string_view path);

// The part after the last separator; the whole path when there is none.
std::string NameOf(std::string_view path);

// The path ending in a separator: one is added when it has none (an empty path stays empty).
std::string WithTrailingSeparator(std::string path);

// The path without separators at its end; the root keeps its own.
std::string WithoutTrailingSeparators(std::string path);

// The absolute form of a path (relative to the current folder), written as given otherwise;
// empty when the current folder cannot be told.
std::string AbsolutePath(const std::string& path);

// The existing folder a path names, absolute, with links, "." and ".." resolved, and ending in a
// separator: the form in which the folder tree gives a folder. Nothing when the path does not
// resolve or names no folder.
std::optional<std::string> CanonicalFolder(const std::string& path);

// The path absolute and with every link of its existing part resolved; the rest lexically
// tidied. No separator at its end ("dir/" and "dir" are the same folder).
std::string ResolvedPath(const std::string& path);

// The current folder, ending in a separator; nothing when it cannot be told.
std::optional<std::string> CurrentFolder();

}  // namespace platform
