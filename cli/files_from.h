// The list of pictures the batch command takes instead of a folder (--files-from): its bytes
// split into paths.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The paths of a list: ends at `separator` ('\n' or '\0'); empty entries are skipped. Where no
// name may hold a CR (Windows), a CR before a '\n' is part of the line end.
std::vector<std::string> SplitList(std::string_view bytes, char separator);
