// Start-up: the start folder from the command line, the heading font, the main window.
#include "app/startup.h"

#include "app/main_window.h"
#include "common/icon.h"
#include "common/numbers.h"
#include "job/plan.h"
#include "job/run.h"
#include "persist/sendto.h"
#include "persist/settings.h"
#include "platform/files.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "ui/gui.h"

#include <optional>

std::string FormStartFolder(const char* argument) {
    if (!argument || !*argument)
        return {};
    std::string path = platform::AbsolutePath(argument);
    if (path.empty())
        return {};
    // A picture chosen in a file manager selects the folder it lies in, as the user saw it
    // (a link to a picture elsewhere still selects the link's folder).
    const platform::FileKind kind = platform::KindOf(path);
    if (kind != platform::FileKind::Missing && kind != platform::FileKind::Folder)
        path = platform::FolderOf(path);
    // A file manager may hand over a name relative to its own current directory; resolving it
    // here also removes ".", ".." and symbolic links, so the tree can walk it name by name.
    return platform::CanonicalFolder(path).value_or(platform::WithTrailingSeparator(path));
}

namespace {

std::u32string Folded(std::string_view name) {
    std::u32string folded = platform::Utf8Characters(name);
    for (char32_t& c : folded)
        c = platform::FoldCase(c);
    return folded;
}

// The name under which `folder` lists the file that `name` reached (a file system that ignores
// letter case takes "bild.JPG" for "Bild.jpg"); nothing when it lists none.
std::optional<std::string> ListedName(const std::vector<platform::DirEntry>& entries,
                                      const std::string& folder, const std::string& name) {
    for (const platform::DirEntry& entry : entries) {
        if (entry.name == name)
            return entry.name;
    }
    const auto wanted = platform::IdentityOf(folder + name);
    for (const platform::DirEntry& entry : entries) {
        if (!entry.isDirectory && Folded(entry.name) == Folded(name) && wanted &&
            platform::IdentityOf(folder + entry.name) == wanted)
            return entry.name;
    }
    return std::nullopt;
}

}  // namespace

StartChoice FormStartChoice(const std::vector<std::string>& arguments) {
    StartChoice choice;
    if (arguments.empty())
        return choice;
    choice.folder = FormStartFolder(arguments.front().c_str());
    const std::string first = platform::AbsolutePath(arguments.front());
    if (choice.folder.empty() || first.empty() ||
        platform::KindOf(first) != platform::FileKind::File)
        return choice;
    const std::vector<platform::DirEntry> entries = platform::ListFolder(choice.folder, "*");
    for (const std::string& argument : arguments) {
        if (argument.empty())
            continue;
        const std::string path = platform::AbsolutePath(argument);
        const std::string name = platform::NameOf(path);
        if (path.empty() || name.empty() || platform::KindOf(path) != platform::FileKind::File ||
            !PassFor(name) || platform::CanonicalFolder(platform::FolderOf(path)) != choice.folder)
            continue;
        if (std::optional<std::string> listed = ListedName(entries, choice.folder, name))
            choice.pictures.insert(std::move(*listed));
    }
    return choice;
}

bool TakeHandedOverPictures(const StartChoice& choice) {
    // They count where the tree shows their folder: a folder the tree does not show (a hidden
    // one) leaves runs to the tree's own selection, as without pictures.
    const std::string shown = ui::GetGadgetText(GadgetFolderTree);
    const auto same = [&] {
        if (shown == choice.folder)
            return true;
        const auto id = platform::IdentityOf(shown);
        return id && id == platform::IdentityOf(choice.folder);
    };
    if (choice.pictures.empty() || shown.empty() || !same())
        return false;
    HandOverPictures(shown, choice.pictures);
    SetFolderPrompt(static_cast<int>(choice.pictures.size()), shown);
    return true;
}

std::string_view ProgramUsage() {
    return "Aufruf: pixelquetscher [ORDNER | BILD...]\n"
           "Verkleinert die JPG-, PNG- und BMP-Bilder eines Ordners in einen Unterordner.\n"
           "Öffnet das Fenster mit dem ORDNER ausgewählt; bei BILDERN mit deren Ordner,\n"
           "und ein Lauf nimmt dann nur diese Bilder.\n"
           "Ein Ordner, der wie eine Option heißt, wird mit ./ davor angegeben (./--help).\n"
           "\n"
           "  --help      diese Hilfe\n"
           "  --version   Name und Version\n"
           "\n"
           "Ohne Fenster, für Skripte: pixelquetscher-batch (siehe pixelquetscher-batch --help).\n"
           "Mehr in der Anleitung: man pixelquetscher\n";
}

bool LoadFontHeading() {
    return ui::LoadFont(FontHeading, ui::GuiFace, ui::GuiPoints, true);
}

bool StartProgram(const std::vector<std::string>& args) {
    ui::Start(args.empty() ? nullptr : args[0].c_str());
    ui::SetApplicationIcon(ProgramIconPng());

    const StartChoice choice = FormStartChoice(
        std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()));
    LoadFontHeading();
    if (!OpenMainWindowWithSettings(choice.folder)) {
        ui::Stop();
        return false;
    }
    TakeHandedOverPictures(choice);
    return true;
}

bool OpenMainWindowWithSettings(const std::string& startFolder) {
    if (!OpenMainWindow(startFolder))
        return false;
    // A folder given on the command line (a file manager's choice) keeps its selection.
    persist::LoadSettings(!startFolder.empty());
    // The window wrote the Send-To entries, as at every start; a box that the user cleared in an
    // earlier run takes them away again, so that the menu and the box agree and the entries stay
    // off for good. Without saved settings the box stays ticked and the entries stay.
    if (ui::GetGadgetState(GadgetSendTo) == 0)
        persist::DeleteSendToShortcut();
    return true;
}
