// Where a run reads and writes: the four passes over the folder, the copies' paths, and the
// check that no copy would replace a picture the run reads.
#pragma once

#include <array>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "image/image.h"
#include "platform/files.h"
#include "platform/paths.h"

// One pass over the folder: the names it matches (letter case ignored) and the format its
// copies are written in, whatever the files hold.
struct JobPass {
    std::span<const std::string_view> patterns;
    PictureFormat format;
    // The formats read but not written: copies are JPEGs named by CopyNamer's ".jpg" rule.
    bool renamed = false;
};
inline constexpr std::string_view JpegPatterns[] = {"*.jpg", "*.jpeg", "*.jpe", "*.jfif"};
inline constexpr std::string_view PngPatterns[] = {"*.png"};
inline constexpr std::string_view BmpPatterns[] = {"*.bmp"};
inline constexpr std::string_view ReadOnlyPatterns[] = {"*.heic", "*.heif", "*.hif", "*.avif",
                                                        "*.webp", "*.tif",  "*.tiff"};
inline constexpr std::array<JobPass, 4> JobPasses = {{
    {JpegPatterns, PictureFormat::Jpeg},
    {PngPatterns, PictureFormat::Png},
    {BmpPatterns, PictureFormat::Bmp},
    {ReadOnlyPatterns, PictureFormat::Jpeg, true},
}};

// True when one of the pass's patterns matches `name`.
bool PassMatches(const JobPass& pass, std::string_view name);
// The pass that a run over the folder finds `name` in; nothing when no pass takes it.
const JobPass* PassFor(std::string_view name);
// The files of `folder` that the pass matches now, from one listing, in the order file managers
// list them (platform::CompareNamesAsListed); folders whose names match are left out.
std::vector<std::string> ListPass(const std::string& folder, const JobPass& pass);

// The preview writes into a folder of this name (inside a private temporary folder).
inline constexpr std::string_view PreviewFolderName = "+_+_+_+----V-o-r-s-c-h-a-u----+_+_+_+";

// The paths of one run. `folder` ends in '/' (the folder tree's text); `targetDir` is the
// folder the copies go to, joined without a separator as the window's target name is.
struct RunPlan {
    std::string folder;
    std::string targetDir;
    std::string prefix;
    // The pictures of the folder the run takes, by name (those a file manager handed over);
    // empty: every picture of the folder. Copies keep the names a run over the whole folder gives.
    std::set<std::string> pictures = {};
};

// True when the run takes the file `name` of its folder (a pass must match it too).
bool PlanTakes(const RunPlan& plan, const std::string& name);

// The target name as the user gives it (the window's field, --target) keeps the copies inside the
// source folder: it is not absolute and never climbs above the folder with "..". An empty name or
// one that comes back to the folder itself ("x/..") stays inside; the overwrite guard judges it.
bool TargetNameStaysInside(std::string_view targetName);
// The first name of the target name (split at the separators) that the file system would not
// take: a character no name may hold, or a device's name. "." and ".." are judged by
// TargetNameStaysInside.
platform::NameFault FaultInTargetName(std::string_view targetName);
// The same for the prefix, which begins every copy's name: no separator either.
platform::NameFault FaultInPrefix(std::string_view prefix);

// The plan of a run over `folder` (ending in a separator) with copies in its sub-folder
// `targetName`.
RunPlan FolderRunPlan(const std::string& folder, std::string_view targetName, std::string prefix);

// The copies' paths of one run, asked in the order the run reaches its files: the target folder,
// a separator, and the copy's name. A file of the three passes keeps its name behind the prefix. A
// file of the pass of read-only formats gets the prefix and its name with the extension replaced by
// ".jpg"; when another file of the run already has that copy's name (IMG_0001.heic after
// IMG_0001.jpg, letter case ignored, as file systems of memory cards ignore it), the prefix, the
// whole name and ".jpg".
class CopyNamer {
  public:
    explicit CopyNamer(const RunPlan& plan) : targetDir_(plan.targetDir), prefix_(plan.prefix) {}
    // The copy's path of the entry `name`, found by `pass`.
    std::string Path(const JobPass& pass, std::string_view name);

  private:
    std::string targetDir_;
    std::string prefix_;
    std::set<std::string> taken_;  // copy names so far, letter case folded
};

// The names of the files that `pass` matches among `entries`, in the order file managers list
// them; folders are left out.
std::vector<std::string> PassFiles(const std::vector<platform::DirEntry>& entries,
                                   const JobPass& pass);

// The files of the folder that each pass matches now, in listing order, from one listing.
using SourceListing = std::array<std::vector<std::string>, JobPasses.size()>;
SourceListing ListSources(const std::string& folder);

// The files of the folder that the passes match now, in pass order and, within a pass, in the
// order file managers list them, from one listing. Folders whose names match are left out.
std::vector<std::string> ListSourceFiles(const std::string& folder);

// The copies of the plan that would replace a picture of the folder: a copy whose resolved path
// is a source's, or whose path already names the very same file as a source (a file system that
// ignores letter case, a link). Only the copies of the pictures the run takes count, but every
// picture of the folder is guarded. Empty when the plan is safe.
std::vector<std::string> CopiesOverSources(const RunPlan& plan);
// The same for the sources of a listing the caller took.
std::vector<std::string> CopiesOverSources(const RunPlan& plan, const SourceListing& listing);
// The same check for any source and copy paths, e.g. of several folders at once.
std::vector<std::string> CopiesOverSources(const std::vector<std::string>& sources,
                                           const std::vector<std::string>& copies);
