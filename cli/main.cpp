// pixelquetscher-batch: the window's batch run without a window, for scripts and servers. It
// drives the same engine, refuses the same runs, and says by its exit code whether every
// picture was written.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/batch_args.h"
#include "job/engine.h"
#include "job/messages.h"
#include "job/plan.h"

namespace {

constexpr int AllWritten = 0;
constexpr int NotAllWritten = 1;
constexpr int BadUsage = 2;

std::atomic<bool> StopRequest{false};

extern "C" void OnStopSignal(int) {
    StopRequest = true;
}

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The folder as the window's folder tree would give it: absolute, resolved, ending in '/'.
std::string FolderPath(const std::string& given, std::string& error) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::canonical(given, ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) {
        error = "kein Ordner: " + given;
        return {};
    }
    std::string text = folder.string();
    if (text.back() != '/')
        text += '/';
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const std::optional<BatchCommand> command =
        ParseBatchArgs(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!command) {
        std::fprintf(stderr, "pixelquetscher-batch: %s\n%s", error.c_str(), "Mehr mit --help.\n");
        return BadUsage;
    }
    if (command->help) {
        std::fputs(BatchUsage, stdout);
        return AllWritten;
    }
    const std::string folder = FolderPath(command->folder, error);
    if (folder.empty()) {
        std::fprintf(stderr, "pixelquetscher-batch: %s\n", error.c_str());
        return BadUsage;
    }
    const RunPlan plan{folder, folder + command->targetName, command->prefix};

    CatchStopSignals();
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    EngineSettings settings;
    settings.options = command->options;
    settings.threads = command->jobs > 0 ? command->jobs : DefaultEngineThreads();
    int notLoaded = 0;

    EngineHooks hooks;
    hooks.stopRequested = [] { return StopRequest.load(); };
    hooks.pictureDone = [terminal](const PictureReport& report) {
        if (!report.saved) {
            if (terminal)
                std::fputs("\r\x1b[K", stdout);
            std::fprintf(stderr, "nicht gespeichert: %s\n", report.copy.c_str());
        }
        if (terminal) {
            std::printf("\r\x1b[K%s  %s", ProgressCountText(report.listed, report.total).c_str(),
                        report.source.c_str());
        } else {
            std::printf("%s -> %s %dx%d\n", report.source.c_str(), report.copy.c_str(),
                        report.width, report.height);
        }
        std::fflush(stdout);
    };
    hooks.notLoaded = [&notLoaded, terminal](const std::string& source, image::LoadOutcome why) {
        ++notLoaded;
        if (terminal)
            std::fputs("\r\x1b[K", stdout);
        std::fprintf(stderr, "nicht gelesen (%s): %s\n", image::LoadOutcomeText(why),
                     source.c_str());
    };
    // The engine checks the plan before it writes anything: the copies must not replace the
    // originals.
    const EngineResult result = RunEngine(plan, settings, hooks);
    if (result.end == RunEnd::Refused) {
        std::fprintf(stderr, "pixelquetscher-batch: %s\n",
                     OverwriteText("--target", "--prefix").c_str());
        return BadUsage;
    }
    if (terminal) {
        std::printf("\r\x1b[K%d Bilder nach %s/\n", result.listed - result.failedSaves,
                    plan.targetDir.c_str());
    }

    if (result.end == RunEnd::Stopped) {
        std::fprintf(stderr, "pixelquetscher-batch: abgebrochen nach %d Bildern.\n", result.listed);
        return NotAllWritten;
    }
    if (result.failedSaves > 0 || notLoaded > 0) {
        std::fprintf(stderr, "pixelquetscher-batch: %d nicht gespeichert, %d nicht gelesen.\n",
                     result.failedSaves, notLoaded);
        return NotAllWritten;
    }
    return AllWritten;
}
