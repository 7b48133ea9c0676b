// Start-up: the start folder from the command line, the heading font, the main window.
#include "app/startup.h"

#include "app/main_window.h"
#include "common/icon.h"
#include "common/numbers.h"
#include "persist/settings.h"
#include "ui/gui.h"

#include <filesystem>
#include <system_error>

std::string FormStartFolder(const char* argument) {
    if (!argument || !*argument)
        return {};
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path path = fs::absolute(fs::path(argument), ec);
    if (ec)
        return {};
    // A picture chosen in a file manager selects the folder it lies in, as the user saw it
    // (a link to a picture elsewhere still selects the link's folder).
    if (fs::exists(path, ec) && !fs::is_directory(path, ec))
        path = path.parent_path();
    // A file manager may hand over a name relative to its own current directory; resolving it
    // here also removes ".", ".." and symbolic links, so the tree can walk it name by name.
    const fs::path canonical = fs::canonical(path, ec);
    if (!ec)
        path = canonical;
    std::string text = path.string();
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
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

bool StartProgram(int argc, char** argv) {
    ui::Start(argc > 0 ? argv[0] : nullptr);
    ui::SetApplicationIcon(ProgramIconPng());

    const std::string startFolder = FormStartFolder(argc > 1 ? argv[1] : nullptr);
    LoadFontHeading();
    if (!OpenMainWindow(startFolder)) {
        ui::Stop();
        return false;
    }
    // A folder given on the command line (a file manager's choice) keeps its selection.
    persist::LoadSettings(!startFolder.empty());
    return true;
}
