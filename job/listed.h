// Pictures named by a list instead of found in a folder: each is planned as a run over its own
// folder would plan it (pass, copy name, target folder and overwrite guard).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "job/fate.h"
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

// Resolves every entry (relative ones against the current folder) into its folder's plan and
// its copy, or a fate that says why it gets none. A folder whose run would replace a picture
// the list or the folder holds is refused as a whole, before anything is written.
ListedRun PlanListedFiles(const std::vector<std::string>& entries, const std::string& targetName,
                          const std::string& prefix);
