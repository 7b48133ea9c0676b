// The program's own 32 x 32 icon (256 colours), built into the program from common/icon.png:
// the windows show it and the file managers' actions point at it.
#pragma once

#include <string>

// The icon as PNG file bytes.
inline std::string ProgramIconPng() {
    static constexpr unsigned char Bytes[] = {
#include "common/icon_bytes.inc"
    };
    return std::string(reinterpret_cast<const char*>(Bytes), sizeof Bytes);
}
