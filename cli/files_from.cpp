// The list of pictures the batch command reads: lines or NUL-separated paths, as the shell's
// tools write them.
#include "cli/files_from.h"

#include "platform/paths.h"

std::vector<std::string> SplitList(std::string_view bytes, char separator) {
    // A list written on Windows ends its lines in CR LF; where no name may hold a CR, the CR
    // belongs to the line end.
    const bool crEndsLine =
        separator == '\n' && platform::FaultInName("\r").kind != platform::NameFault::Kind::None;
    std::vector<std::string> entries;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find(separator);
        std::string_view entry = bytes.substr(0, end);
        if (crEndsLine && !entry.empty() && entry.back() == '\r')
            entry.remove_suffix(1);
        if (!entry.empty())
            entries.emplace_back(entry);
        if (end == std::string_view::npos)
            break;
        bytes.remove_prefix(end + 1);
    }
    return entries;
}
