// Runs the real pixelquetscher-batch, with arguments, standard input and a working folder of the
// test's choosing, and keeps what it said.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "tests/job/job_fixtures.h"

namespace jobtest {

struct Ran {
    int code = -1;
    std::string out;
    std::string err;
};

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
    ran.out = ReadFile(io.path() / "out");
    ran.err = ReadFile(io.path() / "err");
    return ran;
}

}  // namespace jobtest
