// The program's own 32 x 32 icon (256 colours), built into the program.
#pragma once

#include <string>

// The icon as PNG file bytes.
std::string ProgramIconPng();
