// Runs the real pixelquetscher-batch, with arguments, standard input and a working folder of the
// test's choosing, and keeps what it said.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/job/job_fixtures.h"
#include "tests/support/system.h"

namespace jobtest {

struct Ran {
    int code = -1;
    std::string out;     // standard output, each line ending in "\n" whatever the system's line end
    std::string err;     // the same for standard error
    std::string rawOut;  // standard output's bytes as written
};

// Lines ended in "\n": the program ends them as the system's text files end (CR LF on Windows).
inline std::string WithNewlines(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}

inline Ran RunBatch(const std::vector<std::string>& args, const std::string& input = {},
                    const std::filesystem::path& workDir = {}) {
    TempFolder io;
    io.WriteFile("in", input);
    platform::testing::ChildRun run;
    run.command.push_back(PQ_BATCH_PROGRAM);
    run.command.insert(run.command.end(), args.begin(), args.end());
    run.input = io / "in";
    run.output = io / "out";
    run.errors = io / "err";
    run.workFolder = workDir.string();
    Ran ran;
    ran.code = platform::testing::RunChild(run);
    ran.rawOut = ReadFile(io.path() / "out");
    ran.out = WithNewlines(ran.rawOut);
    ran.err = WithNewlines(ReadFile(io.path() / "err"));
    return ran;
}

}  // namespace jobtest
