// Shared fixtures of the persistence tests: a private home with its own XDG folders, in one of
// the shared temporary folders, and file helpers.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/system.h"
#include "tests/support/temp_folder.h"

namespace persist_test {

namespace fs = std::filesystem;

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using testsupport::NamesIn;

// A byte string from byte values, for records with bytes that are not UTF-8.
inline std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// A temporary folder that is the home, config and data folder of the test, and is removed with
// everything in it afterwards. The previous environment and working directory come back too.
class TempHome {
  public:
    TempHome() {
        oldCwd_ = fs::current_path();
        Save("HOME");
        Save("XDG_CONFIG_HOME");
        Save("XDG_DATA_HOME");
        platform::testing::SetEnvironment("HOME", root_ + "/home");
        platform::testing::SetEnvironment("XDG_CONFIG_HOME", root_ + "/config");
        platform::testing::SetEnvironment("XDG_DATA_HOME", root_ + "/data");
        fs::create_directories(root_ + "/home");
        fs::create_directories(root_ + "/work");
        fs::current_path(root_ + "/work");
    }
    ~TempHome() {
        std::error_code ec;
        fs::current_path(oldCwd_, ec);
        for (const auto& [name, value] : saved_)
            platform::testing::SetEnvironment(name, value);
    }
    const std::string& root() const { return root_; }
    std::string config() const { return root_ + "/config"; }
    std::string data() const { return root_ + "/data"; }
    std::string work() const { return root_ + "/work"; }  // the current directory

  private:
    void Save(const char* name) { saved_.emplace_back(name, platform::testing::Environment(name)); }
    testsupport::TempFolder folder_{"persist"};
    std::string root_ = folder_.path().string();
    fs::path oldCwd_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace persist_test
