// File services that need no system call of their own: wildcards and whole-file writes.
#include "platform/files.h"

<<<<<<< HEAD
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

=======
>>>>>>> main
namespace platform {

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    // Iterative match with one backtrack point: linear for the patterns the program uses.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

<<<<<<< HEAD
std::vector<DirEntry> ListFolder(const std::string& folder, std::string_view pattern) {
    std::vector<DirEntry> entries;
    // Closed also when the list cannot grow (no memory for a folder of a million names).
    const std::unique_ptr<DIR, int (*)(DIR*)> open(opendir(folder.empty() ? "." : folder.c_str()),
                                                   closedir);
    DIR* dir = open.get();
    if (!dir)
        return entries;
    const int dirFd = dirfd(dir);
    while (const dirent* e = readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..")
            continue;
        if (!WildcardMatch(pattern, name))
            continue;
        bool isDir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st {};
            isDir = fstatat(dirFd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({std::string(name), isDir});
    }
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

bool MakeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0;
}

=======
>>>>>>> main
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes) {
    std::optional<InputFile> file = InputFile::Open(path);
    if (!file || file->Size() > maxBytes)
        return std::nullopt;
    return file->ReadAll(maxBytes);
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, bool durable,
                         const CreateOptions& options) {
    auto file = AtomicFile::Create(path, options);
    if (!file)
        return false;
    if (!file->Write(bytes.data(), bytes.size()))
        return false;
    return file->Commit(durable);
}

}  // namespace platform
