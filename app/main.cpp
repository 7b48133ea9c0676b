// The program's entry: start-up in its fixed order, the main event loop, shutdown.
#include "app/event_loop.h"
#include "app/icon.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "ui/gui.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    ui::Start(argc, argv);  // takes the toolkit's own arguments out of argv
    ui::SetApplicationIcon(ProgramIconPng());

    const std::string StartFolder = FormStartFolder(argc > 1 ? argv[1] : nullptr);
    LoadFontHeading();
    if (!OpenMainWindow(StartFolder)) {
        // Without the main window there is no close box to end the loop with.
        std::fputs("pixelquetscher: das Hauptfenster lässt sich nicht öffnen.\n", stderr);
        ui::Stop();
        return 1;
    }
    // The saved settings are restored here, between the window and the loop; a folder given on
    // the command line keeps its selection.

    RunEventLoop();

    // The settings are saved here, before the windows go.
    ui::Stop();
    return 0;
}
