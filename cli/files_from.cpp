// The batch command over a list of pictures: each entry resolved into the run of its own folder
// (same pass, name and guard), then worked on by ProcessPicture in the engine's picture pool,
// reported in list order.
#include "cli/files_from.h"

#include <deque>
#include <map>
#include <set>
#include <utility>

#include "job/picture_pool.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

// The copy names a run over the folder gives its files, asked in the order that run reaches
// them, so a listed picture gets the very name the folder run would give it.
struct FolderNames {
    CopyNamer namer;
    std::map<std::string, std::string> copyOf;  // file name -> copy name

    explicit FolderNames(const RunPlan& plan) : namer(plan.prefix) {
        const SourceListing listing = ListSources(plan.folder);
        for (std::size_t p = 0; p < JobPasses.size(); ++p) {
            for (const std::string& name : listing[p])
                copyOf.emplace(name, namer.Name(JobPasses[p], name));
        }
    }
    std::string Name(const JobPass& pass, const std::string& name) {
        const auto found = copyOf.find(name);
        // A file the listing did not show (it came later): named after all the others.
        return found != copyOf.end() ? found->second : namer.Name(pass, name);
    }
};

void TakeOutcome(ListedFile& file, const PictureOutcome& outcome) {
    if (!outcome.loaded()) {
        file.report.fate = FileFate::NotLoaded;
        file.report.load = outcome.load;
        return;
    }
    file.report.sized = true;
    file.report.width = outcome.width;
    file.report.height = outcome.height;
    file.report.fate = outcome.saved ? FileFate::Written : FileFate::NotSaved;
}

}  // namespace

std::vector<std::string> SplitList(std::string_view bytes, char separator) {
    std::vector<std::string> entries;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find(separator);
        const std::string_view entry = bytes.substr(0, end);
        if (!entry.empty())
            entries.emplace_back(entry);
        if (end == std::string_view::npos)
            break;
        bytes.remove_prefix(end + 1);
    }
    return entries;
}

ListedRun PlanListedFiles(const std::vector<std::string>& entries, const std::string& targetName,
                          const std::string& prefix) {
    ListedRun run;
    std::map<std::string, std::size_t> planOfFolder;
    std::vector<FolderNames> names;  // by plan
    std::set<std::string> seen;

    for (const std::string& entry : entries) {
        ListedFile file;
        file.report.source = entry;
        const platform::FileKind kind = platform::KindOf(entry);
        if (kind == platform::FileKind::Missing) {
            file.report.fate = FileFate::NotFound;
        } else if (kind == platform::FileKind::Folder) {
            file.report.fate = FileFate::Folder;
        }
        if (!file.pending()) {
            run.files.push_back(std::move(file));
            continue;
        }
        // The folder as the folder tree would give it; the name stays as listed, so a link is
        // taken under its own name, as a folder run lists it.
        const std::string name = platform::NameOf(entry);
        const std::optional<std::string> parent =
            platform::CanonicalFolder(platform::FolderOf(entry));
        if (!parent || name.empty()) {
            file.report.fate = FileFate::NotFound;
            run.files.push_back(std::move(file));
            continue;
        }
        const std::string& folder = *parent;
        file.report.source = folder + name;

        const JobPass* pass = PassFor(name);
        if (!pass) {
            file.report.fate = FileFate::UnknownName;
        } else if (kind != platform::FileKind::File) {
            // A pipe or a device would hold the run up, or never end.
            file.report.fate = FileFate::NotLoaded;
            file.report.detail = "keine gewöhnliche Datei";
        } else if (!seen.insert(file.report.source).second) {
            file.report.fate = FileFate::Duplicate;
        }
        if (!pass) {
            run.files.push_back(std::move(file));
            continue;
        }
        file.format = pass->format;
        const auto [found, added] = planOfFolder.try_emplace(folder, run.plans.size());
        if (added) {
            run.plans.push_back({folder, folder + targetName, prefix});
            names.emplace_back(run.plans.back());
        }
        file.plan = found->second;
        file.report.copy =
            platform::JoinPath(run.plans[file.plan].targetDir, names[file.plan].Name(*pass, name));
        run.files.push_back(std::move(file));
    }

    // Each folder's own guard, and across folders: no copy may replace any listed picture.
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
    for (ListedFile& file : run.files) {
        if (file.pending() && refused[file.plan])
            file.report.fate = FileFate::Refused;
    }
    return run;
}

bool ProcessListedFiles(ListedRun& run, const JobOptionsRecord& options, int threads,
                        const std::function<bool()>& stop,
                        const std::function<void(const FileReport&)>& done) {
    std::vector<bool> folderUsed(run.plans.size(), false);
    for (const ListedFile& file : run.files) {
        if (file.pending())
            folderUsed[file.plan] = true;
    }
    for (std::size_t i = 0; i < run.plans.size(); ++i) {
        if (folderUsed[i])
            platform::MakeFolder(run.plans[i].targetDir);  // an existing folder is simply used
    }

    // Without threads the pool works on this thread, inside Submit.
    PicturePool pool(threads > 1 ? threads : 0);
    std::deque<std::size_t> waiting;  // files not yet reported, in list order
    // Reports the oldest waiting file, taking its outcome from the pool when it was submitted.
    const auto reportOldest = [&] {
        ListedFile& file = run.files[waiting.front()];
        if (file.pending())
            TakeOutcome(file, pool.Await(waiting.front(), {}));
        waiting.pop_front();
        done(file.report);
    };

    bool stopped = false;
    for (std::size_t i = 0; i < run.files.size(); ++i) {
        ListedFile& file = run.files[i];
        if (file.pending()) {
            if (stop && stop()) {
                stopped = true;  // the pictures in hand are finished and reported
                break;
            }
            pool.AwaitFreeThread({});
            pool.Submit(i, [&file, &options] {
                return ProcessPicture(file.report.source, file.report.copy, file.format, options);
            });
        }
        waiting.push_back(i);
        while (!waiting.empty() &&
               (!run.files[waiting.front()].pending() || pool.IsDone(waiting.front())))
            reportOldest();
    }
    while (!waiting.empty()) {
        // After a stop, the files settled beforehand that come after the last picture in hand
        // are still reported; nothing later is.
        reportOldest();
    }
    return !stopped;
}
