// The texts of the file managers' folder actions, each in its reader's format and quoting.
#include "persist/sendto_text.h"

#include <algorithm>

#include "platform/utf8.h"

namespace persist {

namespace {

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

// The program as a plain key-file value (TryExec=, Dependencies=): not quoted like Exec.
std::string ProgramValue(const FolderAction& action) {
    return action.command.empty() ? std::string() : DesktopValueEscape(action.command.front());
}

std::string ExecLine(const FolderAction& action, std::string_view fieldCode) {
    std::string line;
    for (const auto& word : action.command)
        line += DesktopExecQuote(word) + " ";
    line += fieldCode;
    return DesktopValueEscape(line);
}

// "inode/directory;" and the pictures' types, each ending in ';'.
std::string MimeTypeList() {
    std::string list = "inode/directory;";
    for (std::string_view type : ActionPictureMimeTypes) {
        list += type;
        list += ';';
    }
    return list;
}

}  // namespace

std::string ScriptText(const FolderAction& action, const std::vector<std::string>& removeWhenGone) {
    // Appended piece by piece: GCC 12's -Wrestrict misreads `"literal" + std::string` here.
    std::string text = "#!/bin/sh\n# ";
    text += OneLine(action.description);
    text += ": hands the chosen folder or pictures to the program.\n";
    // GNOME Files runs the script in the chosen entries' parent folder with relative names: the
    // program always gets absolute paths, which cannot be taken for options either. The loop
    // takes each argument off the front and puts it back, made absolute, at the end.
    text +=
        "for a do\n  shift\n  case $a in ''|/*) ;; *) a=$PWD/$a ;; esac\n  set -- \"$@\" \"$a\"\n"
        "done\n";
    // Removing the program leaves the user's own files behind; without this an entry would
    // fail with "not found" forever.
    if (!action.command.empty()) {
        text += "if [ ! -x " + ShellQuote(action.command.front()) + " ]; then\n  rm -f --";
        for (const std::string& path : removeWhenGone)
            text += ' ' + ShellQuote(path);
        text += " \"$0\"\n  exit 0\nfi\n";
    }
    if (!action.workingDirectory.empty())
        text += "cd " + ShellQuote(action.workingDirectory) + " || exit 1\n";
    text += "exec";
    for (const auto& word : action.command) {
        text += ' ';
        text += ShellQuote(word);
    }
    text += " \"$@\"\n";
    return text;
}

bool FitsKeyFile(const FolderAction& action) {
    using platform::IsValidUtf8;
    for (const auto& word : action.command)
        if (!IsValidUtf8(word))
            return false;
    return IsValidUtf8(action.name) && IsValidUtf8(action.description) &&
           IsValidUtf8(action.workingDirectory);
}

std::string KdeServiceMenuText(const FolderAction& action) {
    std::string text =
        "[Desktop Entry]\n"
        "Type=Service\n"
        "MimeType=" +
        MimeTypeList() +
        "\n"
        "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
        "Actions=pixelquetscher;\n";
    text += "TryExec=" + ProgramValue(action) + "\n";
    if (!action.description.empty())
        text += "Comment=" + DesktopValueEscape(action.description) + "\n";
    text += "\n[Desktop Action pixelquetscher]\n";
    text += "Name=" + DesktopValueEscape(action.name) + "\n";
    text += std::string("Icon=") + ActionIconName + "\n";
    text += "Exec=" + ExecLine(action, "%F") + "\n";
    if (!action.workingDirectory.empty())
        text += "Path=" + DesktopValueEscape(action.workingDirectory) + "\n";
    return text;
}

// Nemo expands %-tokens in its name and hint too, and quotes the chosen path itself when told
// to: without "Quote=double" a folder name with a blank would arrive as two arguments.
std::string NemoActionText(const FolderAction& action) {
    std::string text = "[Nemo Action]\n";
    text += "Name=" + DesktopValueEscape(DoublePercent(action.name)) + "\n";
    if (!action.description.empty())
        text += "Comment=" + DesktopValueEscape(DoublePercent(action.description)) + "\n";
    text += "Exec=" + ExecLine(action, "%F") + "\n";
    text += std::string("Icon-Name=") + ActionIconName + "\n";
    // A list ends in ';', so a ';' inside the path would split it.
    if (ProgramValue(action).find(';') == std::string::npos)
        text += "Dependencies=" + ProgramValue(action) + ";\n";
    text += "Selection=notnone\n";
    text += "Extensions=dir;";
    for (std::string_view extension : ActionPictureExtensions) {
        text += extension;
        text += ';';
    }
    text += "\n";
    text += "Quote=double\n";
    return text;
}

std::string FileManagerActionText(const FolderAction& action) {
    std::string text =
        "[Desktop Entry]\n"
        "Type=Action\n";
    text += "Name=" + DesktopValueEscape(action.name) + "\n";
    text += "TryExec=" + ProgramValue(action) + "\n";
    if (!action.description.empty())
        text += "Tooltip=" + DesktopValueEscape(action.description) + "\n";
    text += std::string("Icon=") + ActionIconName + "\n";
    text += "Profiles=folder;\n";
    text += "\n[X-Action-Profile folder]\n";
    text += "MimeTypes=" + MimeTypeList() + "\n";
    text += "Exec=" + ExecLine(action, "%F") + "\n";
    if (!action.workingDirectory.empty())
        text += "Path=" + DesktopValueEscape(action.workingDirectory) + "\n";
    return text;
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
