// Taking a run's options from the main window's gadgets: the window's side of the job options.
#pragma once

// Fills `JobOptions` from the main window's gadgets, on the thread of the run. The sizes keep the
// previous read's values when none of the six size options is selected.
void ReadJobOptions();
