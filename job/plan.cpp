// Path rules of a run and the overwrite check, made on the names alone before anything is
// written, so that a refused run leaves the disk as it was.
#include "job/plan.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "platform/files.h"

namespace fs = std::filesystem;

std::string CopyPath(const RunPlan& plan, std::string_view name) {
    std::string path = plan.targetDir;
    path += '/';
    path += plan.prefix;
    path += name;
    return path;
}

std::vector<std::string> ListSourceFiles(const std::string& folder) {
    // One listing, sorted by name, split by pass.
    const std::vector<platform::DirEntry> entries = platform::ListFolder(folder, "*");
    std::vector<std::string> names;
    for (const JobPass& pass : JobPasses) {
        for (const platform::DirEntry& entry : entries) {
            if (!entry.isDirectory && platform::WildcardMatch(pass.pattern, entry.name))
                names.push_back(entry.name);
        }
    }
    return names;
}

std::string ResolvedPath(const std::string& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path.empty() ? fs::path(".") : fs::path(path), error);
    if (error)
        absolute = fs::path(path);
    fs::path resolved = fs::weakly_canonical(absolute, error);
    if (error)
        resolved = absolute.lexically_normal();
    std::string text = resolved.string();
    // "dir/" and "dir" are the same folder.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

namespace {

struct FileIdentity {
    dev_t device;
    ino_t inode;
    auto operator<=>(const FileIdentity&) const = default;
};

bool IdentityOf(const std::string& path, FileIdentity& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

}  // namespace

std::vector<std::string> CopiesOverSources(const RunPlan& plan) {
    return CopiesOverSources(plan, ListSourceFiles(plan.folder));
}

std::vector<std::string> CopiesOverSources(const RunPlan& plan,
                                           const std::vector<std::string>& names) {
    std::set<std::string> sourcePaths;
    std::set<FileIdentity> sourceIds;
    for (const std::string& name : names) {
        const std::string source = plan.folder + name;
        sourcePaths.insert(ResolvedPath(source));
        FileIdentity id{};
        if (IdentityOf(source, id))
            sourceIds.insert(id);
    }
    std::vector<std::string> hit;
    for (const std::string& name : names) {
        const std::string copy = CopyPath(plan, name);
        FileIdentity id{};
        const bool sameFile = IdentityOf(copy, id) && sourceIds.count(id) != 0;
        if (sameFile || sourcePaths.count(ResolvedPath(copy)) != 0)
            hit.push_back(copy);
    }
    return hit;
}
