// Pictures named by a list instead of a folder: each is written into the target folder of its
// own folder, under the name, format and overwrite guard of a run over that folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/report.h"
#include "job/engine.h"
#include "job/plan.h"

// One entry of the list, resolved. `report.fate` is Written while the file is still to be done.
struct ListedFile {
    FileReport report;
    PictureFormat format = PictureFormat::Jpeg;
    std::size_t plan = 0;  // its folder's plan in ListedRun::plans
    bool pending() const { return report.fate == FileFate::Written; }
};

struct ListedRun {
    std::vector<RunPlan> plans;  // one per folder, in the order the folders first appear
    std::vector<ListedFile> files;
};

// The paths of a list: ends at `separator` ('\n' or '\0'); empty entries are skipped. Where no
// name may hold a CR (Windows), a CR before a '\n' is part of the line end.
std::vector<std::string> SplitList(std::string_view bytes, char separator);

// Resolves every entry (relative ones against the current folder) into its folder's plan and
// its copy, or a fate that says why it gets none. A folder whose run would replace a picture
// the list or the folder holds is refused as a whole, before anything is written.
ListedRun PlanListedFiles(const std::vector<std::string>& entries, const std::string& targetName,
                          const std::string& prefix);

// Makes the target folders of the pending files and works on them, `threads` at a time, within
// one memory budget of `memoryBytes` (0: the default). Each file's report goes to `done` in list
// order, on the calling thread, also for the files that were settled by PlanListedFiles. Once
// `stop` says so no further file is started; false then. A target folder made here that is still
// empty at the end is removed again.
bool ProcessListedFiles(ListedRun& run, const JobOptionsRecord& options, int threads,
                        std::uint64_t memoryBytes, const std::function<bool()>& stop,
                        const std::function<void(const FileReport&)>& done);
