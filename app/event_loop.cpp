// The main event loop. Each pass takes at most one event without waiting, hands a gadget event
// to the rows below in their order, counts the pass for the help button's blink and waits 1 ms.
// While nothing happens the loop sleeps instead of passing a thousand times a second.
#include "app/event_loop.h"

#include "app/help_window.h"
#include "app/main_window.h"
#include "common/numbers.h"
#include "job/preview.h"
#include "job/run.h"
#include "persist/sendto.h"
#include "ui/gui.h"

namespace {

// The passes at which the help button's text turns blank and back.
constexpr int BlinkOff = 900;
constexpr int BlinkOn = 1800;

// The rows in their fixed order. Each asks for the gadget number afresh: the start button's row
// polls once more, and a gadget event taken there is still handled by the rows after it.
void DispatchGadgetEvent() {
    if (ui::EventGadgetNumber() == GadgetStart) {
        ui::PollEvent();
        ui::Delay(1);
        StartBatchRun();  // the batch run on a thread of its own, unless one still works
    }
    if (ui::EventGadgetNumber() == GadgetHelp)
        OpenHelpWindow();
    if (ui::EventGadgetNumber() == GadgetHelpClose)
        ui::CloseWindow(WindowHelp);
    // A field chooses its mode when the user clicks into it or types into it; the focus passing
    // through it (Tab on the way to another gadget) leaves the chosen size as it is.
    const bool touched = ui::EventGadgetType() == ui::EventType::Click ||
                         ui::EventGadgetType() == ui::EventType::Change;
    if (touched && (ui::EventGadgetNumber() == GadgetPixelWidth ||
                    ui::EventGadgetNumber() == GadgetPixelHeight))
        ui::SetGadgetState(GadgetModePixel, 1);
    if (touched && (ui::EventGadgetNumber() == GadgetPercentWidth ||
                    ui::EventGadgetNumber() == GadgetPercentHeight))
        ui::SetGadgetState(GadgetModePercent, 1);
    if (ui::EventGadgetNumber() == GadgetPreview)
        ShowPreview();
    // Another folder chosen in the tree: the pictures handed over are done with, and runs take
    // whole folders again.
    if (ui::EventGadgetNumber() == GadgetFolderTree) {
        const std::string folder = ui::GetGadgetText(GadgetFolderTree);
        if (HandedOverPictures(folder).empty() && ForgetHandedOverPictures())
            SetFolderPrompt(0, {});
    }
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
    if (state.BlinkCounter == BlinkOff)
        ui::SetGadgetText(GadgetHelp, "»         «");
    if (state.BlinkCounter == BlinkOn) {
        ui::SetGadgetText(GadgetHelp, "» Hilfe «");
        state.BlinkCounter = 0;
    }

    ui::Delay(1);
    return event != ui::EventCloseWindow;
}

void SkipQuietPasses(EventLoopState& state) {
    // A pass without an event only counts and waits its millisecond, so a quiet millisecond
    // stands for one such pass: the blink keeps its pace, and an idle window wakes twice a
    // second instead of a thousand times. The pass that changes the text is always run.
    const int nextChange = state.BlinkCounter < BlinkOff ? BlinkOff : BlinkOn;
    state.BlinkCounter += ui::WaitForEvent(nextChange - 1 - state.BlinkCounter);
}

void RunEventLoop() {
    EventLoopState state;
    while (EventLoopPass(state))
        SkipQuietPasses(state);
}
