// The program's entry: start-up in its fixed order, the main event loop, shutdown.
#include "app/event_loop.h"
#include "app/startup.h"
#include "job/run.h"
#include "persist/settings.h"
#include "ui/gui.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (!StartProgram(argc, argv)) {
        // Without the main window there is no close box to end the loop with.
        std::fputs("pixelquetscher: das Hauptfenster lässt sich nicht öffnen.\n", stderr);
        return 1;
    }

    RunEventLoop();
    // A batch run still working stops after the picture in hand; its final message, if open, is
    // confirmed. Nothing is released while it might still use it.
    EndBatchRunForShutdown();

    persist::SaveSettings();  // while the gadgets still exist
    ui::Stop();
    return 0;
}
