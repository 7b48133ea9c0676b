// pixelquetscher-batch: the window's batch run without a window, for scripts and servers, over a
// folder or a list of pictures. It drives the same engine, refuses the same runs, and says by its
// exit code whether every picture was written.
#include <array>
#include <atomic>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/batch_args.h"
#include "cli/files_from.h"
#include "cli/report.h"
#include "common/version.h"
#include "image/codec.h"
#include "job/engine.h"
#include "job/listed.h"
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

// Text for people and scripts; a console shows every character of it (platform::WriteText).
void Out(const std::string& text) {
    platform::WriteText(platform::Stream::Output, text);
}
// A line on standard error, after the program's name.
void Complain(const std::string& text) {
    platform::WriteText(platform::Stream::Error, "pixelquetscher-batch: " + text + "\n");
}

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
            Out(JsonLine(report) + "\n");
        } else if (IsCompleteCopy(report)) {
            if (terminal_)
                Out(platform::ClearLine + ProgressCountText(handled, total) + "  " + report.source);
            else
                Out(HumanLine(report) + "\n");
        } else {
            if (terminal_)
                Out(platform::ClearLine);
            platform::WriteText(platform::Stream::Error, HumanLine(report) + "\n");
        }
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
    std::array<int, FileFateCount> counts_{};  // by FileFate
    int incomplete_ = 0;                       // copies written from pictures read only in part
};

// The target name keeps the copies inside the folder (or each listed picture's folder).
bool TargetStaysInside(const BatchCommand& command) {
    if (TargetNameStaysInside(command.targetName))
        return true;
    Complain(OutsideTargetText("--target"));
    return false;
}

// The target name and the prefix hold nothing the file system refuses in a name.
bool NamesFit(const BatchCommand& command) {
    const std::string refusal =
        NameFaultText(command.targetName, command.prefix, "--target", "--prefix");
    if (refusal.empty())
        return true;
    Complain(refusal);
    return false;
}

// The engine's settings and hooks for a run of the command: every file's report goes to
// `reporter` with the count "N von M".
struct CommandRun {
    EngineSettings settings;
    EngineHooks hooks;
    int handled = 0;
    int total = 0;

    CommandRun(const BatchCommand& command, Reporter& reporter) {
        settings.options = command.options;
        settings.threads = command.jobs > 0 ? command.jobs : DefaultEngineThreads();
        settings.memoryBytes = command.memoryBytes;
        hooks.stopRequested = [] { return StopRequest.load(); };
        hooks.totalKnown = [this](int known) { total = known; };
        hooks.fileDone = [this, &reporter](const FileReport& report) {
            reporter.Say(report, ++handled, total);
        };
    }
    CommandRun(const CommandRun&) = delete;
    CommandRun& operator=(const CommandRun&) = delete;
};

// Says each target folder that took no file, as the window says it.
void ComplainUnwritable(const EngineResult& result) {
    for (const UnwritableTarget& target : result.unwritable)
        Complain(NoTargetText(target.folder, target.why));
}

// How a folder run ended, said on standard error, and its exit code.
int EndOfFolderRun(const EngineResult& result, const RunPlan& plan, const Reporter& reporter) {
    if (result.end == RunEnd::Refused) {
        Complain(OverwriteText("--target", "--prefix"));
        return BadUsage;
    }
    if (result.end == RunEnd::NoTarget) {
        ComplainUnwritable(result);
        return NotAllWritten;
    }
    if (result.end == RunEnd::Finished && result.total == 0) {
        // Said as the window says it; nothing is missing, and no target folder was left behind.
        Complain(std::string(NoPicturesText));
        return AllWritten;
    }
    if (reporter.terminal()) {
        Out(platform::ClearLine + std::to_string(result.written()) + " Bilder nach " +
            plan.targetDir + platform::PathSeparator + "\n");
    }
    if (result.end == RunEnd::Stopped) {
        Complain("abgebrochen nach " + std::to_string(result.listed) + " Bildern.");
        return NotAllWritten;
    }
    if (result.end == RunEnd::Failed) {
        Complain(result.failure);
        return NotAllWritten;
    }
    const std::string shortfall = reporter.Shortfall();
    if (!shortfall.empty()) {
        Complain(shortfall + ".");
        return NotAllWritten;
    }
    return AllWritten;
}

int RunFolder(const BatchCommand& command, Reporter& reporter) {
    if (!TargetStaysInside(command) || !NamesFit(command))
        return BadUsage;
    std::string error;
    const std::string folder = FolderPath(command.folder, error);
    if (folder.empty()) {
        Complain(error);
        return BadUsage;
    }
    const RunPlan plan = FolderRunPlan(folder, command.targetName, command.prefix);
    // The engine checks the plan before it writes anything: the copies must not replace the
    // originals.
    CommandRun run(command, reporter);
    return EndOfFolderRun(RunEngine(plan, run.settings, run.hooks), plan, reporter);
}

// How a list run ended, said on standard error, and its exit code.
int EndOfListRun(const EngineResult& result, int handled, const Reporter& reporter) {
    if (result.end == RunEnd::Failed) {
        // As whatever escapes a run is said (ProgramMain): the reports so far stand.
        Complain(result.failure);
        return NotAllWritten;
    }
    if (reporter.terminal())
        Out(platform::ClearLine + std::to_string(reporter.Count(FileFate::Written)) +
            " Bilder geschrieben\n");
    if (reporter.Count(FileFate::Refused) > 0)
        Complain(OverwriteText("--target", "--prefix"));
    if (result.end == RunEnd::Stopped) {
        Complain("abgebrochen nach " + std::to_string(handled) + " Bildern.");
        return NotAllWritten;
    }
    if (result.end == RunEnd::NoTarget)
        ComplainUnwritable(result);  // as a folder run says it; each file has its line too
    const std::string shortfall = reporter.Shortfall();
    if (!shortfall.empty())
        Complain(shortfall + ".");
    if (reporter.Count(FileFate::Refused) > 0)
        return BadUsage;
    return shortfall.empty() ? AllWritten : NotAllWritten;
}

int RunList(const BatchCommand& command, Reporter& reporter) {
    if (!TargetStaysInside(command) || !NamesFit(command))
        return BadUsage;
    const std::optional<std::string> list = ReadList(command.filesFrom);
    if (!list) {
        Complain("Liste nicht lesbar: " + command.filesFrom);
        return BadUsage;
    }
    const ListedRun planned = PlanListedFiles(SplitList(*list, command.nulSeparated ? '\0' : '\n'),
                                              command.targetName, command.prefix);
    CommandRun run(command, reporter);
    const EngineResult result = RunEngine(planned, run.settings, run.hooks);
    return EndOfListRun(result, run.handled, reporter);
}

// The batch command itself, on its own thread.
int Run(std::vector<std::string> args) {
    if (!args.empty())
        args.erase(args.begin());  // the program's own name
    std::string error;
    const std::optional<BatchCommand> command = ParseBatchArgs(args, error);
    if (!command) {
        Complain(error + "\nMehr mit --help.");
        return BadUsage;
    }
    if (command->help) {
        Out(BatchUsage());
        return AllWritten;
    }
    if (command->version) {
        // Then the picture libraries, as a report of a fault needs them.
        Out(std::string("pixelquetscher-batch ") + ProgramVersion + "\n");
        for (const image::LibraryVersion& library : image::LibraryVersions())
            Out(library.name + " " + library.version + "\n");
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
        // Said without building a string: there may be no memory for one.
        platform::WriteText(platform::Stream::Error, "pixelquetscher-batch: ");
        platform::WriteText(platform::Stream::Error, OutOfMemoryText);
        platform::WriteText(platform::Stream::Error, "\n");
    } catch (...) {
        Complain(RunFailedText);
    }
    return NotAllWritten;
}
