// Path rules of POSIX file systems: '/' alone separates, and "/" is the one root.
#include "platform/paths.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <system_error>

namespace platform {

const char PathSeparator = '/';

bool IsSeparator(char c) {
    return c == '/';
}

bool IsAbsolutePath(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

const bool PathsHaveDrives = false;

// Reports the first offending byte: '/' gives a Character fault naming "/", NUL a Control fault;
// any other byte is allowed, and a name with neither gives the default, empty fault.
NameFault FaultInName(std::string_view name, bool) {
    // A name is any bytes but '/' and NUL.
    for (char c : name) {
        if (c == '/')
            return {NameFault::Kind::Character, "/"};
        if (c == '\0')
            return {NameFault::Kind::Control, {}};
    }
    return {};
}

// Everything before the last '/': "a/b.jpg" gives "a", "b.jpg" gives ".", "/b.jpg" gives "/", and
// "a/b/" gives "a/b".
std::string FolderOf(std::string_view path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

std::string WithoutTrailingSeparators(std::string path) {
    // The size test keeps a lone "/" as the root: "///" shrinks to "/", while "a//" becomes "a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? std::string() : absolute.string();
}

std::optional<std::string> CanonicalFolder(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::canonical(path, ec);
    // canonical fails on a path that does not exist; a path that resolves to a file rather than a
    // folder also gives nothing.
    if (ec || !std::filesystem::is_directory(folder, ec))
        return std::nullopt;
    return WithTrailingSeparator(folder.string());
}

std::string ResolvedPath(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // An empty path counts as the current folder; if making it absolute fails, the path is used as
    // given.
    fs::path absolute = fs::absolute(path.empty() ? fs::path(".") : fs::path(path), error);
    if (error)
        absolute = fs::path(path);
    fs::path resolved = fs::weakly_canonical(absolute, error);
    // weakly_canonical resolves only the part that exists; if even that fails, "." and ".." are
    // removed by text alone.
    if (error)
        resolved = absolute.lexically_normal();
    return WithoutTrailingSeparators(resolved.string());
}

std::optional<std::string> CurrentFolder() {
    std::string cwd(PATH_MAX, '\0');
    if (!::getcwd(cwd.data(), cwd.size()))
        return std::nullopt;
    // getcwd ends the text with a NUL inside the PATH_MAX buffer, so the string is cut at the
    // first NUL.
    cwd.resize(std::char_traits<char>::length(cwd.c_str()));
    return WithTrailingSeparator(cwd);
}

}  // namespace platform
