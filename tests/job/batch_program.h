// Runs the real pixelquetscher-batch through the shell, with arguments, standard input and a
// working folder of the test's choosing, and keeps what it said.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/job/job_fixtures.h"

namespace jobtest {

struct Ran {
    int code = -1;
    std::string out;
    std::string err;
};

// Quoted for the shell, whatever the bytes.
inline std::string ShellWord(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

inline Ran RunBatch(const std::vector<std::string>& args, const std::string& input = {},
                    const std::filesystem::path& workDir = {}) {
    TempFolder io;
    io.WriteFile("in", input);
    std::string command;
    if (!workDir.empty())
        command = "cd " + ShellWord(workDir.string()) + " && ";
    command += ShellWord(PQ_BATCH_PROGRAM);
    for (const std::string& arg : args) {
        command += ' ';
        command += ShellWord(arg);
    }
    command += " <" + ShellWord((io.path() / "in").string());
    command += " >" + ShellWord((io.path() / "out").string());
    command += " 2>" + ShellWord((io.path() / "err").string());
    const int status = std::system(command.c_str());
    Ran ran;
    ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.out = ReadFile(io.path() / "out");
    ran.err = ReadFile(io.path() / "err");
    return ran;
}

}  // namespace jobtest
