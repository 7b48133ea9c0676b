// Planning a list run: each entry resolved into the run of its own folder (same pass, name and
// guard), or settled with the reason it gets no copy.
#include "job/listed.h"

#include <map>
#include <optional>
#include <set>
#include <utility>

#include "platform/files.h"
#include "platform/paths.h"

namespace {

// The copy names a run over the folder gives its files, asked in the order that run reaches
// them, so a listed picture gets the very name the folder run would give it.
struct FolderNames {
    CopyNamer namer;
    std::map<std::string, std::string> copyOf;  // file name -> copy's path

    explicit FolderNames(const RunPlan& plan) : namer(plan) {
        const SourceListing listing = ListSources(plan.folder);
        for (std::size_t p = 0; p < JobPasses.size(); ++p) {
            for (const std::string& name : listing[p])
                copyOf.emplace(name, namer.Path(JobPasses[p], name));
        }
    }
    std::string Path(const JobPass& pass, const std::string& name) {
        const auto found = copyOf.find(name);
        // A file the listing did not show (it came later): named after all the others.
        return found != copyOf.end() ? found->second : namer.Path(pass, name);
    }
};

// The list's folders with their plans and copy names, as the entries reach them.
struct ListPlanner {
    ListedRun run;
    std::map<std::string, std::size_t> planOfFolder;
    std::vector<FolderNames> names;  // by plan
    std::set<std::string> seen;      // resolved sources so far
    const std::string& targetName;
    const std::string& prefix;

    // The plan of `folder`, made when the folder first appears.
    std::size_t PlanOf(const std::string& folder) {
        const auto [found, added] = planOfFolder.try_emplace(folder, run.plans.size());
        if (added) {
            run.plans.push_back(FolderRunPlan(folder, targetName, prefix));
            names.emplace_back(run.plans.back());
        }
        return found->second;
    }

    // One entry of the list: its source, pass, plan and copy, or the fate that settles it.
    ListedFile Resolve(const std::string& entry) {
        ListedFile file;
        file.report.source = entry;
        const platform::FileKind kind = platform::KindOf(entry);
        if (kind == platform::FileKind::Missing) {
            file.report.fate = FileFate::NotFound;
            return file;
        }
        if (kind == platform::FileKind::Folder) {
            file.report.fate = FileFate::Folder;
            return file;
        }
        // The folder as the folder tree would give it; the name stays as listed, so a link is
        // taken under its own name, as a folder run lists it.
        const std::string name = platform::NameOf(entry);
        const std::optional<std::string> parent =
            platform::CanonicalFolder(platform::FolderOf(entry));
        if (!parent || name.empty()) {
            file.report.fate = FileFate::NotFound;
            return file;
        }
        file.report.source = *parent + name;
        const JobPass* pass = PassFor(name);
        if (!pass) {
            file.report.fate = FileFate::UnknownName;
            return file;
        }
        if (kind != platform::FileKind::File) {
            // A pipe or a device would hold the run up, or never end.
            file.report.fate = FileFate::NotLoaded;
            file.report.detail = "keine gewöhnliche Datei";
        } else if (!seen.insert(file.report.source).second) {
            file.report.fate = FileFate::Duplicate;
        }
        file.format = pass->format;
        file.plan = PlanOf(*parent);
        file.report.copy = names[file.plan].Path(*pass, name);
        return file;
    }
};

// The folders whose copies would replace a picture: each folder's own guard, and across
// folders, no copy may replace any listed picture.
std::vector<bool> RefusedFolders(const ListedRun& run) {
    std::vector<bool> refused(run.plans.size(), false);
    for (std::size_t i = 0; i < run.plans.size(); ++i)
        refused[i] = !CopiesOverSources(run.plans[i]).empty();
    std::vector<std::string> sources;
    std::vector<std::string> copies;
    for (const ListedFile& file : run.files) {
        if (file.pending()) {
            sources.push_back(file.report.source);
            copies.push_back(file.report.copy);
        }
    }
    const std::vector<std::string> hits = CopiesOverSources(sources, copies);
    const std::set<std::string> hit(hits.begin(), hits.end());
    for (const ListedFile& file : run.files) {
        if (file.pending() && hit.count(file.report.copy) != 0)
            refused[file.plan] = true;
    }
    return refused;
}

}  // namespace

ListedRun PlanListedFiles(const std::vector<std::string>& entries, const std::string& targetName,
                          const std::string& prefix) {
    ListPlanner planner{{}, {}, {}, {}, targetName, prefix};
    for (const std::string& entry : entries)
        planner.run.files.push_back(planner.Resolve(entry));
    ListedRun run = std::move(planner.run);
    const std::vector<bool> refused = RefusedFolders(run);
    for (ListedFile& file : run.files) {
        if (file.pending() && refused[file.plan])
            file.report.fate = FileFate::Refused;
    }
    return run;
}
