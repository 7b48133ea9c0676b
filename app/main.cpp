// The program's entry: start-up in its fixed order, the main event loop, shutdown.
#include "platform/main.h"
#include "app/event_loop.h"
#include "app/startup.h"
#include "common/version.h"
#include "job/run.h"
#include "persist/settings.h"
#include "platform/console.h"
#include "ui/gui.h"

#include <string>

int ProgramMain(std::vector<std::string> args) {
    // Answered before the toolkit starts, so they work without a display (package tools,
    // scripts). A folder of such a name is still reached as ./--version or ./--help.
    if (args.size() == 2 && args[1] == "--version") {
        platform::WriteText(platform::Stream::Output,
                            std::string("pixelquetscher ") + ProgramVersion + "\n");
        return 0;
    }
    if (args.size() == 2 && args[1] == "--help") {
        platform::WriteText(platform::Stream::Output, ProgramUsage());
        return 0;
    }
    if (!StartProgram(args)) {
        // Without the main window there is no close box to end the loop with.
        platform::WriteText(platform::Stream::Error,
                            "pixelquetscher: das Hauptfenster lässt sich nicht öffnen.\n");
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
