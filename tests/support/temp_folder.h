// Test support: a temporary folder that removes itself, and whole-file reads and writes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace testsupport {

// A fresh folder under the temporary folder (TMPDIR), removed with everything in it at the end,
// also when a test left parts of it read-only.
class TempFolder {
  public:
    explicit TempFolder(std::string_view tag = "test") {
        // A random name made with the standard library only, so the tests build on every system;
        // create_directory is the atomic claim, as mkdtemp's is.
        std::random_device seed;
        std::mt19937_64 random(seed() ^ (std::uint64_t{seed()} << 32));
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
            std::string name = "pq-" + std::string(tag) + "-";
            for (int i = 0; i < 8; ++i)
                name += letters[random() % (sizeof letters - 1)];
            std::error_code error;
            if (std::filesystem::create_directory(base / name, error)) {
                path_ = base / name;
                return;
            }
            if (error)
                break;
        }
        throw std::runtime_error("cannot make a temporary folder in " + base.string());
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
    // The folder as the folder tree gives it: with a trailing '/'.
    std::string folder() const { return path_.string() + "/"; }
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
