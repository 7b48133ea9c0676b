// Shared fixtures of the persistence tests: a private home with its own XDG folders and file
// helpers.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace persist_test {

namespace fs = std::filesystem;

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void Spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A temporary folder that is the home, config and data folder of the test, and is removed with
// everything in it afterwards. The previous environment and working directory come back too.
class TempHome {
  public:
    TempHome() {
        std::string templ = (fs::temp_directory_path() / "pq-persist-XXXXXX").string();
        root_ = mkdtemp(templ.data());
        oldCwd_ = fs::current_path();
        Save("HOME");
        Save("XDG_CONFIG_HOME");
        Save("XDG_DATA_HOME");
        setenv("HOME", (root_ + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        fs::create_directories(root_ + "/home");
        fs::create_directories(root_ + "/work");
        fs::current_path(root_ + "/work");
    }
    ~TempHome() {
        std::error_code ec;
        fs::current_path(oldCwd_, ec);
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        fs::remove_all(root_, ec);
    }
    const std::string& root() const { return root_; }
    std::string config() const { return root_ + "/config"; }
    std::string data() const { return root_ + "/data"; }
    std::string work() const { return root_ + "/work"; }  // the current directory

  private:
    void Save(const char* name) {
        const char* value = getenv(name);
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::string root_;
    fs::path oldCwd_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The names directly inside a folder, sorted.
inline std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace persist_test
