// Writing and removing the file managers' folder actions that hand a folder to this program.
#include "persist/sendto.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "persist/program_icon.h"
#include "persist/user_folders.h"
#include "platform/files.h"

namespace persist {

namespace {

constexpr char ScriptFolder[] = "/nautilus/scripts";
constexpr char ScriptName[] = "Pixelquetscher";
constexpr char IconName[] = "pixelquetscher";

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Desktop entries and key files are UTF-8 only: a path in another encoding cannot be written
// into them (the shell script has no such limit).
bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        unsigned minimum = 0, code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, minimum = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, minimum = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, minimum = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (d & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// A hint text for a "#" comment line: one line, whatever it held.
std::string OneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    return line;
}

std::string DoublePercent(std::string_view text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

struct Action {
    std::vector<std::string> command;  // program and its fixed arguments
    std::string name;
    std::string description;
    std::string workingDirectory;
};

std::string ScriptText(const Action& action) {
    std::string text = "#!/bin/sh\n# " + OneLine(action.description) +
                       ": hands the chosen folder to the program.\n";
    if (!action.workingDirectory.empty()) {
        // The file manager may hand over a name relative to its current folder: fix it first.
        text += "case $1 in ''|/*) ;; *) set -- \"$PWD/$1\" ;; esac\n";
        text += "cd " + ShellQuote(action.workingDirectory) + " || exit 1\n";
    }
    text += "exec";
    for (const auto& word : action.command)
        text += " " + ShellQuote(word);
    text += " \"$1\"\n";
    return text;
}

std::string ExecLine(const Action& action, std::string_view fieldCode) {
    std::string line;
    for (const auto& word : action.command)
        line += DesktopExecQuote(word) + " ";
    line += fieldCode;
    return DesktopValueEscape(line);
}

bool FitsKeyFile(const Action& action) {
    for (const auto& word : action.command)
        if (!IsValidUtf8(word))
            return false;
    return IsValidUtf8(action.name) && IsValidUtf8(action.description) &&
           IsValidUtf8(action.workingDirectory);
}

std::string KdeServiceMenuText(const Action& action) {
    std::string text =
        "[Desktop Entry]\n"
        "Type=Service\n"
        "MimeType=inode/directory;\n"
        "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
        "Actions=pixelquetscher;\n";
    if (!action.description.empty())
        text += "Comment=" + DesktopValueEscape(action.description) + "\n";
    text += "\n[Desktop Action pixelquetscher]\n";
    text += "Name=" + DesktopValueEscape(action.name) + "\n";
    text += std::string("Icon=") + IconName + "\n";
    text += "Exec=" + ExecLine(action, "%f") + "\n";
    if (!action.workingDirectory.empty())
        text += "Path=" + DesktopValueEscape(action.workingDirectory) + "\n";
    return text;
}

// Nemo expands %-tokens in its name and hint too, and quotes the chosen path itself when told
// to: without "Quote=double" a folder name with a blank would arrive as two arguments.
std::string NemoActionText(const Action& action) {
    std::string text = "[Nemo Action]\n";
    text += "Name=" + DesktopValueEscape(DoublePercent(action.name)) + "\n";
    if (!action.description.empty())
        text += "Comment=" + DesktopValueEscape(DoublePercent(action.description)) + "\n";
    text += "Exec=" + ExecLine(action, "%F") + "\n";
    text += std::string("Icon-Name=") + IconName + "\n";
    text += "Selection=s\n";
    text += "Extensions=dir;\n";
    text += "Quote=double\n";
    return text;
}

std::string FileManagerActionText(const Action& action) {
    std::string text =
        "[Desktop Entry]\n"
        "Type=Action\n";
    text += "Name=" + DesktopValueEscape(action.name) + "\n";
    if (!action.description.empty())
        text += "Tooltip=" + DesktopValueEscape(action.description) + "\n";
    text += std::string("Icon=") + IconName + "\n";
    text += "Profiles=folder;\n";
    text += "\n[X-Action-Profile folder]\n";
    text += "MimeTypes=inode/directory;\n";
    text += "Exec=" + ExecLine(action, "%f") + "\n";
    if (!action.workingDirectory.empty())
        text += "Path=" + DesktopValueEscape(action.workingDirectory) + "\n";
    return text;
}

// Writes one file of the set under a temporary name first; `executable` adds an execute bit
// wherever the new file grants reading, so the umask still decides who may use it.
bool WriteSetFile(const std::string& path, std::string_view bytes, bool executable) {
    if (!MakeFolders(FolderOf(path)))
        return false;
    auto file = platform::AtomicFile::Create(path);
    if (!file || !file->Write(bytes.data(), bytes.size()))
        return false;
    if (executable) {
        struct stat st {};
        if (::fstat(file->fd(), &st) != 0)
            return false;
        const mode_t mode = st.st_mode & 07777;
        const mode_t exec = (mode & 0444) >> 2;
        if (::fchmod(file->fd(), mode | exec) != 0)
            return false;
    }
    return file->Commit();
}

bool RemoveFile(const std::string& path) {
    return path.empty() || ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

std::string GetSpecialFolderPath(int folder) {
    if (folder == CSIDL_SENDTO)
        return UserDataFolder();
    return {};
}

std::string GetProgramPath() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t got = ::readlink("/proc/self/exe", path.data(), path.size());
        if (got < 0)
            return {};
        if (static_cast<std::size_t>(got) < path.size()) {
            path.resize(static_cast<std::size_t>(got));
            return path;
        }
        path.resize(path.size() * 2);  // possibly cut off: ask again with more room
    }
}

std::string SendToLinkPath() {
    const std::string data = GetSpecialFolderPath(CSIDL_SENDTO);
    if (data.empty())
        return {};
    return data + ScriptFolder + "/" + ScriptName;
}

SendToFiles SendToFilesFor(const std::string& linkPath) {
    SendToFiles files;
    files.script = linkPath;
    const std::string scripts = FolderOf(linkPath);
    if (!EndsWith(scripts, ScriptFolder))
        return files;
    const std::string data = scripts.substr(0, scripts.size() - (sizeof ScriptFolder - 1));
    files.kdeServiceMenu = data + "/kio/servicemenus/pixelquetscher.desktop";
    files.nemoAction = data + "/nemo/actions/pixelquetscher.nemo_action";
    files.fileManagerAction = data + "/file-manager/actions/pixelquetscher.desktop";
    files.icon = data + "/icons/hicolor/32x32/apps/" + IconName + ".png";
    return files;
}

int CreateShellLink(const std::string& targetPath, const std::string& linkPath,
                    const std::string& arguments, const std::string& description,
                    const std::string& workingDirectory, int /*showCommand*/, int /*hotKey*/,
                    const std::string& iconPath, int /*iconIndex*/) {
    if (linkPath.empty() || targetPath.empty())
        return 0;
    Action action;
    action.command.push_back(targetPath);
    for (auto& word : SplitArguments(arguments))
        action.command.push_back(std::move(word));
    action.name = NameOf(linkPath);
    action.description = description;
    action.workingDirectory = workingDirectory;

    const SendToFiles files = SendToFilesFor(linkPath);
    bool whole = WriteSetFile(files.script, ScriptText(action), /*executable=*/true);
    if (!files.kdeServiceMenu.empty()) {
        if (FitsKeyFile(action)) {
            whole &= WriteSetFile(files.kdeServiceMenu, KdeServiceMenuText(action), true);
            whole &= WriteSetFile(files.nemoAction, NemoActionText(action), false);
            whole &= WriteSetFile(files.fileManagerAction, FileManagerActionText(action), false);
        } else {
            // These formats cannot name such a program; an older entry would start a stale one.
            RemoveFile(files.kdeServiceMenu);
            RemoveFile(files.nemoAction);
            RemoveFile(files.fileManagerAction);
            whole = false;
        }
        const std::string icon = IconPngFor(iconPath);
        whole &= !icon.empty() && WriteSetFile(files.icon, icon, false);
    }
    return whole ? 1 : 0;
}

void CreateSendToShortcut() {
    const std::string program = GetProgramPath();
    CreateShellLink(program, SendToLinkPath(), "", "Pixelquetscher", "", 1, 0, program, 0);
}

void DeleteSendToShortcut() {
    const std::string link = SendToLinkPath();
    if (link.empty())
        return;
    const SendToFiles files = SendToFilesFor(link);
    RemoveFile(files.script);
    RemoveFile(files.kdeServiceMenu);
    RemoveFile(files.nemoAction);
    RemoveFile(files.fileManagerAction);
}

std::string ShellQuote(std::string_view word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string DesktopExecQuote(std::string_view argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
        if (c == '%')
            quoted += '%';
    }
    return quoted + "\"";
}

std::string DesktopValueEscape(std::string_view value) {
    std::string escaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case ' ':
                escaped += i == 0 ? "\\s" : " ";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::vector<std::string> SplitArguments(std::string_view arguments) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < arguments.size()) {
        if (arguments[i] == ' ') {
            ++i;
            continue;
        }
        if (arguments[i] == '"') {
            const auto close = arguments.find('"', i + 1);
            const auto end = close == std::string_view::npos ? arguments.size() : close;
            words.emplace_back(arguments.substr(i + 1, end - i - 1));
            i = close == std::string_view::npos ? arguments.size() : close + 1;
        } else {
            const auto end = std::min(arguments.find(' ', i), arguments.size());
            words.emplace_back(arguments.substr(i, end - i));
            i = end;
        }
    }
    return words;
}

}  // namespace persist
