// Start-up helpers: the start folder from the command line and the heading font.
#include "app/startup.h"

#include "common/numbers.h"
#include "ui/gui.h"

#include <filesystem>
#include <system_error>

std::string FormStartFolder(const char* argument) {
    if (!argument || !*argument)
        return {};
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path path = fs::absolute(fs::path(argument), ec);
    if (ec)
        return {};
    // A file manager may hand over a name relative to its own current directory; resolving it
    // here also removes ".", ".." and symbolic links, so the tree can walk it name by name.
    const fs::path canonical = fs::canonical(path, ec);
    if (!ec)
        path = canonical;
    std::string text = path.string();
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

bool LoadFontHeading() {
    return ui::LoadFont(FontHeading, "arial", 8, true);
}
