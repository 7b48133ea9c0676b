// Test support: a temporary folder that removes itself, and whole-file reads and writes.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"

namespace testsupport {

// A relative path written with '/' in the tests, with this system's separator.
inline std::string NativePath(std::string path) {
    std::replace(path.begin(), path.end(), '/', platform::PathSeparator);
    return path;
}

// A fresh folder under the temporary folder (TMPDIR), removed with everything in it at the end,
// also when a test left parts of it read-only.
class TempFolder {
  public:
    explicit TempFolder(std::string_view tag = "test") {
        const std::optional<std::string> made = platform::MakeTempFolder("pq-" + std::string(tag));
        if (!made)
            throw std::runtime_error("no temporary folder");
        path_ = *made;
    }
    ~TempFolder() {
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_directory(error))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, error);
        }
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder as the folder tree gives it: with the system's separator at its end.
    std::string folder() const { return platform::WithTrailingSeparator(path_.string()); }
    // The path of `name` inside the folder.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

    void WriteFile(const std::string& name, const std::string& bytes) const;

  private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

inline void TempFolder::WriteFile(const std::string& name, const std::string& bytes) const {
    testsupport::WriteFile(path_ / name, bytes);
}

// The names directly inside a folder, sorted; hidden names included.
inline std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace testsupport
