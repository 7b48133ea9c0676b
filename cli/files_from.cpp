// The batch command over a list of pictures: each entry resolved into the run of its own folder
// (same pass, name and guard), then worked on by ProcessPicture in the engine's picture pool,
// reported in list order.
#include "cli/files_from.h"

#include <map>
#include <set>
#include <utility>

#include "job/in_order.h"
#include "job/picture_pool.h"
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
    file.report.saveError = outcome.saveError;
    file.report.incomplete = outcome.saved && outcome.incomplete;
}

}  // namespace

std::vector<std::string> SplitList(std::string_view bytes, char separator) {
    // A list written on Windows ends its lines in CR LF; where no name may hold a CR, the CR
    // belongs to the line end.
    const bool crEndsLine =
        separator == '\n' && platform::FaultInName("\r").kind != platform::NameFault::Kind::None;
    std::vector<std::string> entries;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find(separator);
        std::string_view entry = bytes.substr(0, end);
        if (crEndsLine && !entry.empty() && entry.back() == '\r')
            entry.remove_suffix(1);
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
            run.plans.push_back(FolderRunPlan(folder, targetName, prefix));
            names.emplace_back(run.plans.back());
        }
        file.plan = found->second;
        file.report.copy = names[file.plan].Path(*pass, name);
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
                        std::uint64_t memoryBytes, const std::function<bool()>& stop,
                        const std::function<void(const FileReport&)>& done) {
    std::vector<bool> folderUsed(run.plans.size(), false);
    for (const ListedFile& file : run.files) {
        if (file.pending())
            folderUsed[file.plan] = true;
    }
    // A target folder that takes no file settles its pictures before any is decoded.
    std::vector<platform::WriteError> targetError(run.plans.size(), platform::WriteError::None);
    // The target folders made here; those still empty at the end are removed again, as a folder
    // run removes its own.
    std::vector<std::string> made;
    for (std::size_t i = 0; i < run.plans.size(); ++i) {
        if (!folderUsed[i])
            continue;
        bool madeHere = false;
        targetError[i] = platform::PrepareWritableFolder(run.plans[i].targetDir, &madeHere);
        if (madeHere)
            made.push_back(run.plans[i].targetDir);
        // What an earlier run left there when it was killed in the middle of writing a copy.
        if (targetError[i] == platform::WriteError::None)
            platform::RemoveAbandonedHiddenFiles(run.plans[i].targetDir);
    }
    struct RemoveEmpty {
        const std::vector<std::string>& folders;
        ~RemoveEmpty() {
            for (const std::string& folder : folders)
                platform::RemoveEmptyFolder(folder);
        }
    } removeEmpty{made};
    for (ListedFile& file : run.files) {
        if (file.pending() && targetError[file.plan] != platform::WriteError::None) {
            file.report.fate = FileFate::NotSaved;
            file.report.saveError = targetError[file.plan];
        }
    }

    // Without threads the pool works on this thread, inside Submit.
    PicturePool pool(threads > 1 ? threads : 0);
    MemoryBudget budget(memoryBytes);
    InOrderWork<ListedFile*> work(pool, {}, [&](ListedFile* file, const auto& outcome) {
        if (outcome)
            TakeOutcome(*file, *outcome);
        done(file->report);
        return false;
    });
    for (ListedFile& file : run.files) {
        PicturePool::Work picture;
        if (file.pending()) {
            if (stop && stop()) {
                work.Finish();  // the pictures in hand are finished and reported
                return false;
            }
            picture = [&file, &options, &budget] {
                return ProcessPicture(file.report.source, file.report.copy, file.format, options,
                                      budget);
            };
        }
        work.Add(&file, std::move(picture));
    }
    work.Finish();
    return true;
}
