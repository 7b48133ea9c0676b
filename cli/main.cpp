// pixelquetscher-batch: the window's batch run without a window, for scripts and servers, over a
// folder or a list of pictures. It drives the same engine, refuses the same runs, and says by its
// exit code whether every picture was written.
#include <array>
#include <atomic>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/batch_args.h"
#include "cli/files_from.h"
#include "cli/report.h"
#include "image/codec.h"
#include "job/engine.h"
#include "job/messages.h"
#include "job/plan.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/main.h"
#include "platform/paths.h"

namespace {

constexpr int AllWritten = 0;
constexpr int NotAllWritten = 1;
constexpr int BadUsage = 2;

// Set by Ctrl-C or the system's request to end: the run stops after the pictures in hand.
std::atomic<bool> StopRequest{false};

// The folder as the window's folder tree would give it: absolute, resolved, ending in a separator.
std::string FolderPath(const std::string& given, std::string& error) {
    std::optional<std::string> folder = platform::CanonicalFolder(given);
    if (!folder) {
        error = "kein Ordner: " + given;
        return {};
    }
    return std::move(*folder);
}

// The whole list, from a file or from standard input ("-").
std::optional<std::string> ReadList(const std::string& name) {
    return name == "-" ? platform::ReadStandardInput() : platform::ReadToEnd(name);
}

// One line (or the progress line) in one write: printf on a stream without a buffer (Windows
// gives none to a console or NUL) would write it a character at a time.
void Put(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

// Says what became of each file: JSON lines, or a line per copy (a progress line on a
// terminal) with the files that got none on standard error; and counts the fates.
class Reporter {
  public:
    Reporter(bool json, bool terminal) : json_(json), terminal_(terminal && !json) {}

    void Say(const FileReport& report, int handled, int total) {
        ++counts_[static_cast<std::size_t>(report.fate)];
        if (report.fate == FileFate::Written && report.incomplete)
            ++incomplete_;
        if (json_) {
            Put(stdout, JsonLine(report) + '\n');
        } else if (IsCompleteCopy(report)) {
            if (terminal_)
                Put(stdout, platform::ClearLine + ProgressCountText(handled, total) + "  " +
                                report.source);
            else
                Put(stdout, HumanLine(report) + '\n');
        } else {
            if (terminal_)
                std::fputs(platform::ClearLine, stdout);
            std::fflush(stdout);
            Put(stderr, HumanLine(report) + '\n');
        }
        std::fflush(stdout);
    }

    int Count(FileFate fate) const { return counts_[static_cast<std::size_t>(fate)]; }
    bool terminal() const { return terminal_; }

    // "N nicht gespeichert, N nicht gelesen", pictures read only in part and the list's own
    // failures where there were any; empty when every picture got its complete copy. Folders and
    // names that no pass takes are passed over as a folder run passes them over.
    std::string Shortfall() const {
        const int missing = Count(FileFate::NotSaved) + Count(FileFate::NotLoaded) +
                            Count(FileFate::NotFound) + Count(FileFate::Refused) + incomplete_;
        if (missing == 0)
            return {};
        std::string text = std::to_string(Count(FileFate::NotSaved)) + " nicht gespeichert, " +
                           std::to_string(Count(FileFate::NotLoaded)) + " nicht gelesen";
        if (Count(FileFate::NotFound) > 0)
            text += ", " + std::to_string(Count(FileFate::NotFound)) + " nicht gefunden";
        if (Count(FileFate::Refused) > 0)
            text += ", " + std::to_string(Count(FileFate::Refused)) + " abgelehnt";
        if (incomplete_ > 0)
            text += ", " + std::to_string(incomplete_) + " unvollständig gelesen";
        return text;
    }

  private:
    bool json_;
    bool terminal_;
    std::array<int, 8> counts_{};  // by FileFate
    int incomplete_ = 0;           // copies written from pictures read only in part
};

// The target name keeps the copies inside the folder (or each listed picture's folder).
bool TargetStaysInside(const BatchCommand& command) {
    if (TargetNameStaysInside(command.targetName))
        return true;
    std::fprintf(stderr, "pixelquetscher-batch: %s\n", OutsideTargetText("--target").c_str());
    return false;
}

int RunFolder(const BatchCommand& command, Reporter& reporter) {
    if (!TargetStaysInside(command))
        return BadUsage;
    std::string error;
    const std::string folder = FolderPath(command.folder, error);
    if (folder.empty()) {
        std::fprintf(stderr, "pixelquetscher-batch: %s\n", error.c_str());
        return BadUsage;
    }
    const RunPlan plan = FolderRunPlan(folder, command.targetName, command.prefix);

    EngineSettings settings;
    settings.options = command.options;
    settings.threads = command.jobs > 0 ? command.jobs : DefaultEngineThreads();
    settings.memoryBytes = command.memoryBytes;
    int handled = 0;
    int total = 0;
    EngineHooks hooks;
    hooks.stopRequested = [] { return StopRequest.load(); };
    hooks.totalKnown = [&total](int known) { total = known; };
    hooks.pictureDone = [&](const PictureReport& picture) {
        FileReport report;
        report.fate = picture.saved ? FileFate::Written : FileFate::NotSaved;
        report.source = picture.source;
        report.copy = picture.copy;
        report.saveError = picture.saveError;
        report.incomplete = picture.incomplete;
        report.sized = true;
        report.width = picture.width;
        report.height = picture.height;
        reporter.Say(report, ++handled, total);
    };
    hooks.notLoaded = [&](const std::string& source, const std::string& copy,
                          image::LoadOutcome why) {
        FileReport report;
        report.fate = FileFate::NotLoaded;
        report.source = source;
        report.copy = copy;
        report.load = why;
        reporter.Say(report, ++handled, total);
    };
    // The engine checks the plan before it writes anything: the copies must not replace the
    // originals.
    const EngineResult result = RunEngine(plan, settings, hooks);
    if (result.end == RunEnd::Refused) {
        std::fprintf(stderr, "pixelquetscher-batch: %s\n",
                     OverwriteText("--target", "--prefix").c_str());
        return BadUsage;
    }
    if (result.end == RunEnd::NoTarget) {
        std::fprintf(stderr, "pixelquetscher-batch: %s\n",
                     NoTargetText(plan.targetDir, result.targetError).c_str());
        return NotAllWritten;
    }
    if (reporter.terminal()) {
        std::printf("%s%d Bilder nach %s%c\n", platform::ClearLine, result.written(),
                    plan.targetDir.c_str(), platform::PathSeparator);
    }

    if (result.end == RunEnd::Stopped) {
        std::fprintf(stderr, "pixelquetscher-batch: abgebrochen nach %d Bildern.\n", result.listed);
        return NotAllWritten;
    }
    if (result.end == RunEnd::Failed) {
        std::fprintf(stderr, "pixelquetscher-batch: %s\n", result.failure);
        return NotAllWritten;
    }
    const std::string shortfall = reporter.Shortfall();
    if (!shortfall.empty()) {
        std::fprintf(stderr, "pixelquetscher-batch: %s.\n", shortfall.c_str());
        return NotAllWritten;
    }
    return AllWritten;
}

int RunList(const BatchCommand& command, Reporter& reporter) {
    if (!TargetStaysInside(command))
        return BadUsage;
    const std::optional<std::string> list = ReadList(command.filesFrom);
    if (!list) {
        std::fprintf(stderr, "pixelquetscher-batch: Liste nicht lesbar: %s\n",
                     command.filesFrom.c_str());
        return BadUsage;
    }
    ListedRun run = PlanListedFiles(SplitList(*list, command.nulSeparated ? '\0' : '\n'),
                                    command.targetName, command.prefix);
    const int total = static_cast<int>(run.files.size());
    int handled = 0;
    const int threads = command.jobs > 0 ? command.jobs : DefaultEngineThreads();
    const bool finished = ProcessListedFiles(
        run, command.options, threads, command.memoryBytes, [] { return StopRequest.load(); },
        [&](const FileReport& report) { reporter.Say(report, ++handled, total); });
    const int written = reporter.Count(FileFate::Written);
    if (reporter.terminal())
        std::printf("%s%d Bilder geschrieben\n", platform::ClearLine, written);

    if (reporter.Count(FileFate::Refused) > 0)
        std::fprintf(stderr, "pixelquetscher-batch: %s\n",
                     OverwriteText("--target", "--prefix").c_str());
    if (!finished) {
        std::fprintf(stderr, "pixelquetscher-batch: abgebrochen nach %d Bildern.\n", handled);
        return NotAllWritten;
    }
    const std::string shortfall = reporter.Shortfall();
    if (!shortfall.empty())
        std::fprintf(stderr, "pixelquetscher-batch: %s.\n", shortfall.c_str());
    if (reporter.Count(FileFate::Refused) > 0)
        return BadUsage;
    return shortfall.empty() ? AllWritten : NotAllWritten;
}

// The batch command itself, on its own thread.
int Run(std::vector<std::string> args) {
    if (!args.empty())
        args.erase(args.begin());  // the program's own name
    std::string error;
    const std::optional<BatchCommand> command = ParseBatchArgs(args, error);
    if (!command) {
        std::fprintf(stderr, "pixelquetscher-batch: %s\n%s", error.c_str(), "Mehr mit --help.\n");
        return BadUsage;
    }
    if (command->help) {
        std::fputs(BatchUsage().c_str(), stdout);
        return AllWritten;
    }
    if (command->version) {
        // Then the picture libraries, as a report of a fault needs them.
        std::printf("pixelquetscher-batch %s\n", PQ_VERSION);
        for (const image::LibraryVersion& library : image::LibraryVersions())
            std::printf("%s %s\n", library.name.c_str(), library.version.c_str());
        return AllWritten;
    }
    platform::SetStopOnInterrupt(StopRequest);
    Reporter reporter(command->json, platform::OutputIsTerminal());
    return command->filesFrom.empty() ? RunFolder(*command, reporter) : RunList(*command, reporter);
}

}  // namespace

// Whatever a run lets escape (the memory for a list of a million paths, say) ends it with a
// message and the exit code of a run that did not write everything.
int ProgramMain(std::vector<std::string> args) {
    try {
        return Run(std::move(args));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "pixelquetscher-batch: %s\n", OutOfMemoryText);
    } catch (...) {
        std::fprintf(stderr, "pixelquetscher-batch: %s\n", RunFailedText);
    }
    return NotAllWritten;
}
