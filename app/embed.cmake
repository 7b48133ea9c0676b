# Turns the icon's PNG file into a C++ source that returns its bytes (run at build time).
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUT}" "// Made at build time from app/icon.png.\n#include \"app/icon.h\"\n\n"
     "namespace {\nconst char kIcon[] = {${bytes}};\n}  // namespace\n\n"
     "std::string ProgramIconPng() { return std::string(kIcon, sizeof kIcon); }\n")
