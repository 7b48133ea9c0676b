// File services that need no system call of their own: wildcards and whole-file writes.
#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/paths.h"
#include "platform/utf8.h"

namespace platform {

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string HiddenNameBeside(const std::string& finalPath, unsigned long processId,
                             const char* tag) {
    // 200 bytes of the name leave room for the dots, the numbers and the tag; in UTF-16 the same
    // characters take at most as many units as bytes.
    constexpr std::size_t KeptBytes = 200;
    static std::atomic<unsigned> counter{0};
    const std::string name = NameOf(finalPath);
    std::size_t kept = 0;
    while (kept < name.size()) {
        const std::size_t n = std::max<std::size_t>(Utf8SequenceAt(name, kept), 1);
        if (kept + n > KeptBytes)
            break;
        kept += n;
    }
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%lu.%u.%s", processId, counter.fetch_add(1), tag);
    return JoinPath(FolderOf(finalPath), "." + name.substr(0, kept) + suffix);
}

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

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes) {
    std::optional<InputFile> file = InputFile::Open(path);
    if (!file || file->Size() > maxBytes)
        return std::nullopt;
    return file->ReadAll(maxBytes);
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, bool durable,
                         const CreateOptions& options) {
    auto file = AtomicFile::Create(path, nullptr, options);
    if (!file)
        return false;
    if (!file->Write(bytes.data(), bytes.size()))
        return false;
    return file->Commit(durable);
}

}  // namespace platform
