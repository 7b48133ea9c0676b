// The program's entry: start-up in its fixed order, the main event loop, shutdown.
#include "app/event_loop.h"
#include "app/icon.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "job/run.h"
#include "persist/settings.h"
#include "ui/gui.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    // Answered before the toolkit starts, so it works without a display (package tools, scripts).
    // A folder of that name is still reached as ./--version.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("pixelquetscher %s\n", PQ_VERSION);
        return 0;
    }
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
    // A folder given on the command line (a file manager's choice) keeps its selection.
    persist::LoadSettings(!StartFolder.empty());

    RunEventLoop();
    // A batch run still working stops after the picture in hand; its final message, if open, is
    // confirmed. Nothing is released while it might still use it.
    EndBatchRunForShutdown();

    persist::SaveSettings();  // while the gadgets still exist
    ui::Stop();
    return 0;
}
