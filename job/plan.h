// Where a run reads and writes: the three passes over the folder, the copies' paths, and the
// check that no copy would replace a picture the run reads.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "image/image.h"

// One pass over the folder: the names it matches (letter case ignored) and the format its
// copies are written in, whatever the files hold.
struct JobPass {
    std::string_view pattern;
    PictureFormat format;
};
inline constexpr std::array<JobPass, 3> JobPasses = {{
    {"*.jpg", PictureFormat::Jpeg},
    {"*.png", PictureFormat::Png},
    {"*.bmp", PictureFormat::Bmp},
}};

// The preview writes into a folder of this name (inside a private temporary folder).
inline constexpr std::string_view PreviewFolderName = "+_+_+_+----V-o-r-s-c-h-a-u----+_+_+_+";

// The paths of one run. `folder` ends in '/' (the folder tree's text); `targetDir` is the
// folder the copies go to, joined without a separator as the window's target name is.
struct RunPlan {
    std::string folder;
    std::string targetDir;
    std::string prefix;
};

// The copy of the entry `name`: the target folder, '/', the prefix, the name.
std::string CopyPath(const RunPlan& plan, std::string_view name);

// The files of the folder that the passes match now, in pass order and, within a pass, in name
// order, from one listing. Folders whose names match are left out.
std::vector<std::string> ListSourceFiles(const std::string& folder);

// The absolute path with ".", ".." and symbolic links resolved as far as the path exists; the
// rest is normalised by its text. Relative paths are taken against the current folder.
std::string ResolvedPath(const std::string& path);

// The copies of the plan that would replace a picture the run reads: a copy whose resolved path
// is a source's, or whose path already names the very same file as a source (a file system that
// ignores letter case, a link). Empty when the plan is safe.
std::vector<std::string> CopiesOverSources(const RunPlan& plan);
// The same for source files listed by the caller (names as ListSourceFiles gives them).
std::vector<std::string> CopiesOverSources(const RunPlan& plan,
                                           const std::vector<std::string>& names);
