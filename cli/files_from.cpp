// The batch command over a list of pictures: each entry resolved into the run of its own folder
// (same pass, name and guard), then worked on by ProcessPicture, reported in list order.
#include "cli/files_from.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

struct FileIdentity {
    dev_t device;
    ino_t inode;
    auto operator<=>(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

// The pass that a folder run would find the name in; nothing when none takes it.
const JobPass* PassOf(std::string_view name) {
    for (const JobPass& pass : JobPasses) {
        if (PassMatches(pass, name))
            return &pass;
    }
    return nullptr;
}

// The copy names a run over the folder gives its files, asked in the order that run reaches
// them, so a listed picture gets the very name the folder run would give it.
struct FolderNames {
    CopyNamer namer;
    std::map<std::string, std::string> copyOf;  // file name -> copy name

    explicit FolderNames(const RunPlan& plan) : namer(plan.prefix) {
        for (const JobPass& pass : JobPasses) {
            for (const platform::DirEntry& entry : ListPass(plan.folder, pass)) {
                if (!entry.isDirectory)
                    copyOf.emplace(entry.name, namer.Name(pass, entry.name));
            }
        }
    }
    std::string Name(const JobPass& pass, const std::string& name) {
        const auto found = copyOf.find(name);
        // A file the listing did not show (it came later): named after all the others.
        return found != copyOf.end() ? found->second : namer.Name(pass, name);
    }
};

// Nothing escapes a picture's work: what would end the program counts as a file not loaded.
PictureOutcome ProcessSafely(const ListedFile& file, const JobOptionsRecord& options) {
    try {
        return ProcessPicture(file.report.source, file.report.copy, file.format, options);
    } catch (...) {
        return {};
    }
}

void TakeOutcome(ListedFile& file, const PictureOutcome& outcome) {
    if (!outcome.loaded) {
        file.report.fate = FileFate::NotLoaded;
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
        struct stat st {};
        if (::stat(entry.c_str(), &st) != 0) {
            file.report.fate = FileFate::NotFound;
        } else if (S_ISDIR(st.st_mode)) {
            file.report.fate = FileFate::Folder;
        }
        if (!file.pending()) {
            run.files.push_back(std::move(file));
            continue;
        }
        // The folder as the folder tree would give it; the name stays as listed, so a link is
        // taken under its own name, as a folder run lists it.
        const fs::path given(entry);
        const std::string name = given.filename().string();
        std::error_code error;
        const fs::path parent =
            fs::canonical(given.has_parent_path() ? given.parent_path() : fs::path("."), error);
        if (error || name.empty()) {
            file.report.fate = FileFate::NotFound;
            run.files.push_back(std::move(file));
            continue;
        }
        std::string folder = parent.string();
        if (folder.back() != '/')
            folder += '/';
        file.report.source = folder + name;

        const JobPass* pass = PassOf(name);
        if (!pass) {
            file.report.fate = FileFate::UnknownName;
        } else if (!S_ISREG(st.st_mode)) {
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
            run.plans[file.plan].targetDir + '/' + names[file.plan].Name(*pass, name);
        run.files.push_back(std::move(file));
    }

    // Each folder's own guard, and across folders: no copy may replace any listed picture.
    std::set<std::string> sourcePaths;
    std::set<FileIdentity> sourceIds;
    for (const ListedFile& file : run.files) {
        if (!file.pending())
            continue;
        sourcePaths.insert(ResolvedPath(file.report.source));
        if (const auto id = IdentityOf(file.report.source))
            sourceIds.insert(*id);
    }
    std::vector<bool> refused(run.plans.size(), false);
    for (std::size_t i = 0; i < run.plans.size(); ++i)
        refused[i] = !CopiesOverSources(run.plans[i]).empty();
    for (const ListedFile& file : run.files) {
        if (!file.pending() || refused[file.plan])
            continue;
        const auto id = IdentityOf(file.report.copy);
        if (sourcePaths.count(ResolvedPath(file.report.copy)) != 0 ||
            (id && sourceIds.count(*id) != 0))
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
    std::vector<std::size_t> work;  // the pending files, in list order
    std::vector<bool> folderUsed(run.plans.size(), false);
    for (std::size_t i = 0; i < run.files.size(); ++i) {
        if (run.files[i].pending()) {
            work.push_back(i);
            folderUsed[run.files[i].plan] = true;
        }
    }
    for (std::size_t i = 0; i < run.plans.size(); ++i) {
        if (folderUsed[i])
            platform::MakeFolder(run.plans[i].targetDir);  // an existing folder is simply used
    }
    const auto stopNow = [&stop] { return stop && stop(); };

    threads = static_cast<int>(std::min<std::size_t>(std::max(threads, 1), work.size()));
    if (threads <= 1) {
        for (ListedFile& file : run.files) {
            if (file.pending()) {
                if (stopNow())
                    return false;
                TakeOutcome(file, ProcessSafely(file, options));
            }
            done(file.report);
        }
        return true;
    }

    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::optional<PictureOutcome>> outcomes(work.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> halt{false};
    std::vector<std::thread> workers;
    const auto joinAll = [&] {
        halt = true;
        for (std::thread& worker : workers)
            worker.join();
        workers.clear();
    };
    try {
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                for (;;) {
                    if (halt)
                        return;
                    const std::size_t k = next++;
                    if (k >= work.size())
                        return;
                    const PictureOutcome outcome = ProcessSafely(run.files[work[k]], options);
                    {
                        std::lock_guard lock(mutex);
                        outcomes[k] = outcome;
                    }
                    finished.notify_all();
                }
            });
        }
    } catch (const std::system_error&) {
        if (workers.empty())
            return ProcessListedFiles(run, options, 1, stop, done);
        // Fewer threads than asked for still work.
    }

    bool stopped = false;
    std::size_t k = 0;
    for (ListedFile& file : run.files) {
        if (!file.pending()) {
            if (stopped)
                break;
            done(file.report);
            continue;
        }
        std::unique_lock lock(mutex);
        for (;;) {
            if (!stopped && stopNow()) {
                stopped = true;
                // The pictures in hand are finished and reported; no new one is started.
                lock.unlock();
                joinAll();
                lock.lock();
            }
            if (outcomes[k] || stopped)
                break;
            finished.wait_for(lock, std::chrono::milliseconds(50));
        }
        if (!outcomes[k])
            break;
        const PictureOutcome outcome = *outcomes[k++];
        lock.unlock();
        TakeOutcome(file, outcome);
        done(file.report);
    }
    joinAll();
    return !stopped;
}
