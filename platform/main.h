// The entry of the program, with its command line as UTF-8 words whatever the system's own form.
#pragma once

#include <string>
#include <vector>

// Written by each program (instead of main, which the platform library defines): the command
// line, the program's own name first. Returns the exit code.
int ProgramMain(std::vector<std::string> args);
