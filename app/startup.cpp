// Start-up: the start folder from the command line, the heading font, the main window.
#include "app/startup.h"

#include "app/main_window.h"
#include "common/icon.h"
#include "common/numbers.h"
#include "persist/sendto.h"
#include "persist/settings.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "ui/gui.h"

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

std::string_view ProgramUsage() {
    return "Aufruf: pixelquetscher [ORDNER | BILD]\n"
           "Verkleinert die JPG-, PNG- und BMP-Bilder eines Ordners in einen Unterordner.\n"
           "Öffnet das Fenster mit dem ORDNER ausgewählt (bei einem BILD mit dessen Ordner).\n"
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

    const std::string startFolder = FormStartFolder(args.size() > 1 ? args[1].c_str() : nullptr);
    LoadFontHeading();
    if (!OpenMainWindowWithSettings(startFolder)) {
        ui::Stop();
        return false;
    }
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
