// The command line of pixelquetscher-batch: the window's options as flags, with the window's
// defaults, turned into a run plan and job options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// How an option takes its arguments.
enum class BatchOptionKind {
    Flag,    // alone
    Valued,  // with a value, as "--name VALUE" or "--name=VALUE"
    Answer,  // alone, and answers at once instead of a run (--help, --version)
};

// One option of the command: the parser, --help and the manual's check all read this table.
struct BatchOption {
    std::string_view name;   // "--pixels"
    std::string_view alias;  // a short spelling ("-0"), or empty
    bool aliasInHelp;        // --help shows the short spelling before the name
    BatchOptionKind kind;
    bool choosesSize;   // one of the options that choose the size; only one of them may be given
    std::string value;  // what --help shows as the value ("B:H"); empty for a flag
    std::string help;   // its text in --help; lines after the first are indented to the column
    // Applies the option's value; false with `error` set when the value is not taken (what is
    // wrong, after the option's name: "erwartet eine Zahl von 1 bis 64").
    bool (*apply)(BatchCommand& command, const std::string& value, std::string& error);
};

// Every option, in the order --help lists them.
const std::vector<BatchOption>& BatchOptions();

// Parses the arguments after the program's name. Nothing, with `error` set, on bad usage.
std::optional<BatchCommand> ParseBatchArgs(const std::vector<std::string>& args,
                                           std::string& error);

// The text of --help, with the presets and start values of the job's own tables.
std::string BatchUsage();
