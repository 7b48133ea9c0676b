// The shell's shortcut files (.lnk) and the user's Send To folder, where the system has them:
// Windows. Elsewhere the Send To folder is unknown and nothing is written.
#pragma once

#include <optional>
#include <string>

namespace platform {

// How the window of a program started from a shortcut opens.
enum class LinkWindow { Normal, Maximized, Minimized };

// The key combination that starts a shortcut from anywhere: a letter or a digit with modifiers.
struct LinkHotKey {
    char key = 0;  // 'A'..'Z' or '0'..'9'; 0: none
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool operator==(const LinkHotKey&) const = default;
};

// The fields of a shortcut. Paths are UTF-8, as everywhere in the program.
struct ShellLink {
    std::string target{};            // the file the shortcut starts
    std::string arguments{};         // the words the target gets before the sent files
    std::string description{};       // the hint text the shell shows
    std::string workingDirectory{};  // empty: the shell's choice
    std::string iconPath{};          // the file the icon comes from; empty: the target's own
    int iconIndex = 0;
    LinkWindow window = LinkWindow::Normal;
    LinkHotKey hotKey{};
};

// The user's Send To folder without a separator at its end; "" where the system has none.
std::string SendToFolder();

// "Pixelquetscher.lnk" in the Send To folder; "" where there is no such folder.
std::string SendToShortcutPath();

// Writes `link` as the shortcut file `path` (an existing one is replaced). False when the shell
// could not write it or the system has no shortcuts.
bool WriteShellLink(const std::string& path, const ShellLink& link);

// The fields of the shortcut file `path` as the shell reads them; nothing when it cannot.
std::optional<ShellLink> ReadShellLink(const std::string& path);

}  // namespace platform
