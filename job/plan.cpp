// Path rules of a run and the overwrite check, made on the names alone before anything is
// written, so that a refused run leaves the disk as it was.
#include "job/plan.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/files.h"
#include "platform/names.h"
#include "platform/paths.h"

// Walks the name part by part and counts how far below the source folder it has gone. ".." climbs
// one, while "." and empty parts (doubled or trailing separators) count nothing. Example:
// "a/../.." goes 1, 0, -1 and is refused; "a/.." ends at 0 and stays inside.
bool TargetNameStaysInside(std::string_view targetName) {
    if (platform::IsAbsolutePath(targetName))
        return false;
    int depth = 0;  // folders below the source folder
    while (!targetName.empty()) {
        std::size_t end = 0;
        while (end < targetName.size() && !platform::IsSeparator(targetName[end]))
            ++end;
        const std::string_view part = targetName.substr(0, end);
        if (part == "..") {
            if (--depth < 0)
                return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        // The last part has no separator behind it, so removing end + 1 here would run past the
        // end of the view.
        if (end == targetName.size())
            break;
        targetName.remove_prefix(end + 1);
    }
    return true;
}

// Splits the name as TargetNameStaysInside does and hands each part, empty ones included, to
// platform::FaultInName; the first fault found is returned, and an empty result means every part
// passed.
platform::NameFault FaultInTargetName(std::string_view targetName) {
    while (!targetName.empty()) {
        std::size_t end = 0;
        while (end < targetName.size() && !platform::IsSeparator(targetName[end]))
            ++end;
        const platform::NameFault fault = platform::FaultInName(targetName.substr(0, end));
        if (fault.kind != platform::NameFault::Kind::None)
            return fault;
        // The min keeps remove_prefix inside the view when the last part has no separator after
        // it.
        targetName.remove_prefix(std::min(end + 1, targetName.size()));
    }
    return {};
}

platform::NameFault FaultInPrefix(std::string_view prefix) {
    return platform::FaultInName(prefix, true);
}

// No separator is added, because `folder` already ends in one: "C:/pics/" and "small" give
// "C:/pics/small".
RunPlan FolderRunPlan(const std::string& folder, std::string_view targetName, std::string prefix) {
    return {folder, folder + std::string(targetName), std::move(prefix)};
}

bool PlanTakes(const RunPlan& plan, const std::string& name) {
    // An empty set stands for the whole folder, so every name is taken.
    return plan.pictures.empty() || plan.pictures.count(name) != 0;
}

bool PassMatches(const JobPass& pass, std::string_view name) {
    for (std::string_view pattern : pass.patterns) {
        if (platform::WildcardMatch(pattern, name))
            return true;
    }
    return false;
}

// Returns the first pass in JobPasses order whose patterns match.
const JobPass* PassFor(std::string_view name) {
    for (const JobPass& pass : JobPasses) {
        if (PassMatches(pass, name))
            return &pass;
    }
    return nullptr;
}

namespace {

// Folds only the ASCII letters A to Z. Other bytes, those of UTF-8 letters such as "Ä" included,
// stay as they are, so such names still differ by case.
std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

}  // namespace

// Example with prefix "k_": "IMG_1.jpg" gives "k_IMG_1.jpg". A later "IMG_1.heic" would give the
// same name, finds it in taken_, and becomes "k_IMG_1.heic.jpg". The fallback name is not checked
// against taken_ again.
std::string CopyNamer::Path(const JobPass& pass, std::string_view name) {
    std::string copy = prefix_;
    if (!pass.renamed) {
        copy += name;
    } else {
        // A name without a dot keeps its whole text before ".jpg" is added.
        const std::size_t dot = name.rfind('.');
        copy += name.substr(0, dot == std::string_view::npos ? name.size() : dot);
        copy += ".jpg";
        if (taken_.count(Folded(copy)) != 0) {
            copy = prefix_;
            copy += name;
            copy += ".jpg";
        }
    }
    // Every copy name is recorded, not only the renamed ones, so the read-only pass, last in
    // JobPasses, sees the names the earlier passes gave.
    taken_.insert(Folded(copy));
    return platform::JoinPath(targetDir_, copy);
}

std::vector<std::string> PassFiles(const std::vector<platform::DirEntry>& entries,
                                   const JobPass& pass) {
    std::vector<std::string> names;
    for (const platform::DirEntry& entry : entries) {
        if (!entry.isDirectory && PassMatches(pass, entry.name))
            names.push_back(entry.name);
    }
    // As the user sees the folder, not as its bytes sort ("halb" before "Wood", "Bild 2" before
    // "Bild 10").
    platform::SortNamesAsListed(names);
    return names;
}

std::vector<std::string> ListPass(const std::string& folder, const JobPass& pass) {
    return PassFiles(platform::ListFolder(folder, "*"), pass);
}

SourceListing ListSources(const std::string& folder) {
    // All four passes share this one listing, so they judge the same state of the folder.
    const std::vector<platform::DirEntry> entries = platform::ListFolder(folder, "*");
    SourceListing listing;
    for (std::size_t p = 0; p < JobPasses.size(); ++p)
        listing[p] = PassFiles(entries, JobPasses[p]);
    return listing;
}

std::vector<std::string> ListSourceFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (std::vector<std::string>& pass : ListSources(folder)) {
        for (std::string& name : pass)
            names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> CopiesOverSources(const RunPlan& plan) {
    return CopiesOverSources(plan, ListSources(plan.folder));
}

std::vector<std::string> CopiesOverSources(const RunPlan& plan, const SourceListing& listing) {
    // The copies' paths as the run names them, pass by pass.
    std::vector<std::string> sources;
    std::vector<std::string> copies;
    CopyNamer namer(plan);
    for (std::size_t p = 0; p < JobPasses.size(); ++p) {
        for (const std::string& name : listing[p]) {
            // Every picture of the folder is a source, whether or not the plan takes it.
            sources.push_back(plan.folder + name);
            // Named in any case, so that the copies taken keep their whole-folder names.
            std::string copy = namer.Path(JobPasses[p], name);
            if (PlanTakes(plan, name))
                copies.push_back(std::move(copy));
        }
    }
    return CopiesOverSources(sources, copies);
}

std::vector<std::string> CopiesOverSources(const std::vector<std::string>& sources,
                                           const std::vector<std::string>& copies) {
    // Two tests. Resolved paths catch different spellings of one path; file identities catch a
    // copy that is already the same file as a source. A copy with no identity is judged by its
    // path alone.
    std::set<std::string> sourcePaths;
    std::set<platform::FileIdentity> sourceIds;
    for (const std::string& source : sources) {
        sourcePaths.insert(platform::ResolvedPath(source));
        if (const auto id = platform::IdentityOf(source))
            sourceIds.insert(*id);
    }
    // Copies that would replace a source, in the order they were given.
    std::vector<std::string> hit;
    for (const std::string& copy : copies) {
        const auto id = platform::IdentityOf(copy);
        const bool sameFile = id && sourceIds.count(*id) != 0;
        if (sameFile || sourcePaths.count(platform::ResolvedPath(copy)) != 0)
            hit.push_back(copy);
    }
    return hit;
}
