// The main event loop. Each pass takes at most one event without waiting, hands a gadget event
// to the rows below in their order, counts the pass for the help button's blink and waits 1 ms.
#include "app/event_loop.h"

#include "app/help_window.h"
#include "common/numbers.h"
#include "job/preview.h"
#include "job/run.h"
#include "persist/sendto.h"
#include "ui/gui.h"

namespace {

// The rows in their fixed order. Each asks for the gadget number afresh: the start button's row
// polls once more, and a gadget event taken there is still handled by the rows after it.
void DispatchGadgetEvent() {
    if (ui::EventGadgetNumber() == GadgetStart) {
        ui::PollEvent();
        ui::Delay(1);
        StartBatchRun();  // RunResizeJob(0) on a new thread, unless a batch run still works
    }
    if (ui::EventGadgetNumber() == GadgetHelp)
        OpenHelpWindow();
    if (ui::EventGadgetNumber() == GadgetHelpClose)
        ui::CloseWindow(WindowHelp);
    if (ui::EventGadgetNumber() == GadgetPixelWidth || ui::EventGadgetNumber() == GadgetPixelHeight)
        ui::SetGadgetState(GadgetModePixel, 1);
    if (ui::EventGadgetNumber() == GadgetPercentWidth ||
        ui::EventGadgetNumber() == GadgetPercentHeight)
        ui::SetGadgetState(GadgetModePercent, 1);
    if (ui::EventGadgetNumber() == GadgetPreview)
        ShowPreview();
    // The check box has its new state already when its event arrives.
    if (ui::EventGadgetNumber() == GadgetSendTo) {
        if (ui::GetGadgetState(GadgetSendTo) != 0)
            persist::CreateSendToShortcut();
        else
            persist::DeleteSendToShortcut();
    }
}

}  // namespace

bool EventLoopPass(EventLoopState& state) {
    const int event = ui::PollEvent();
    if (event == ui::EventGadget)
        DispatchGadgetEvent();

    ++state.BlinkCounter;
    if (state.BlinkCounter == 900)
        ui::SetGadgetText(GadgetHelp, "»         «");
    if (state.BlinkCounter == 1800) {
        ui::SetGadgetText(GadgetHelp, "» Hilfe «");
        state.BlinkCounter = 0;
    }

    ui::Delay(1);
    return event != ui::EventCloseWindow;
}

void RunEventLoop() {
    EventLoopState state;
    while (EventLoopPass(state)) {
    }
}
