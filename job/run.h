// The resize job as the main window drives it: the batch run on a worker thread with its
// progress window, the preview run on the main thread, and the run state they share.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "job/engine.h"

// The run state as the window's runs have always shown it: 1 while a picture is in hand, 0 when
// a run ended by itself (and at the start of every run), -1 once a cancel or the shutdown asked it
// to stop. A view of the one control object of the window's runs; any thread.
std::int32_t JobStatus();

// The batch run over the selected folder (or the pictures handed over in it), with progress
// window and final message; on the worker thread. Refuses, with a message box and before anything
// is written, when no folder is selected, the target name leaves the folder, the target name or
// the prefix holds what no name may hold, or a copy would replace a picture of the folder; ends
// with a message naming the target folder when no file can be written there, and with the
// preview's words when there is no picture to work on.
RunEnd RunBatchJob();

// The preview run: writes the copy of the folder's first picture that loads (of the pictures
// handed over in it, when there are) into a preview folder inside a private temporary folder
// (removed by RemovePreviewScratch). Refuses, with a message box, when no folder is selected, the
// prefix holds what no name may hold, or a copy would replace a picture of the folder.
struct PreviewRun {
    RunEnd end = RunEnd::Finished;
    std::string copy;  // the copy's path; empty when no picture loaded
};
PreviewRun RunPreviewJob();

// Pictures handed over on the command line (a file manager's selection): the folder, as the
// folder tree gives it, and the names of the pictures in it. While that folder is selected, the
// batch run and the preview take those pictures alone, with the copies' names and target folder
// of a run over the whole folder. Any thread.
void HandOverPictures(const std::string& folder, std::set<std::string> names);
// Back to whole folders (another folder was chosen); false when no pictures were handed over.
bool ForgetHandedOverPictures();
// The names handed over in `folder`; empty when none were, or when they lie in another folder.
std::set<std::string> HandedOverPictures(const std::string& folder);

// The two runs of the window.
enum class RunMode { Batch, Preview };
// RunBatchJob or RunPreviewJob.
void RunResizeJob(RunMode mode);

// The progress window of a batch run, opened on the run's thread; its events reach that thread.
void OpenProgressWindow();
// Takes one event of the calling thread's windows and turns a click on "Abbrechen" into the
// cancel request. It does not pause: the engine calls it between its waits for the pool.
void PollCancel();

// For the main event loop, on the main thread:
// Starts RunBatchJob on a new worker thread; false when a batch run is still working or the
// thread cannot be started. Disables the preview button until the run has ended.
bool StartBatchRun();
bool BatchRunActive();
// At shutdown: asks a working batch run to stop after the picture in hand, keeps the main
// thread's events going (confirming a final message that is open) until it has ended.
void EndBatchRunForShutdown();

// Removes the private temporary folder of the last preview run with everything in it.
void RemovePreviewScratch();
