// Build-time helper: writes the program's built-in icon to a PNG file for installation.
#include <cstdio>
#include <string>

#include "app/icon.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string png = ProgramIconPng();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out)
        return 1;
    const bool written = std::fwrite(png.data(), 1, png.size(), out) == png.size();
    return std::fclose(out) == 0 && written && !png.empty() ? 0 : 1;
}
