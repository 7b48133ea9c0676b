// The command line of pixelquetscher-batch: the window's options as flags, with the window's
// defaults, turned into a run plan and job options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "job/defaults.h"
#include "job/options.h"

struct BatchCommand {
    bool help = false;
    bool version = false;
    std::string folder;         // as given; made absolute by the caller
    std::string filesFrom;      // a list of pictures instead of a folder; "-" is standard input
    bool nulSeparated = false;  // the list's paths end in NUL bytes, not in line ends
    bool json = false;          // one JSON object per file on standard output
    std::string targetName = std::string(DefaultTargetDir);
    std::string prefix = std::string(DefaultPrefix);
    ResizeOptions options = DefaultJobOptions();
    int jobs = 0;                   // 0: one per core
    std::uint64_t memoryBytes = 0;  // the run's memory budget; 0: the default
};

// Parses the arguments after the program's name. Nothing, with `error` set, on bad usage.
std::optional<BatchCommand> ParseBatchArgs(const std::vector<std::string>& args,
                                           std::string& error);

// The text of --help, with the presets and start values of the job's own tables.
std::string BatchUsage();
