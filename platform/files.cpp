// File services that need no system call of their own: wildcards, whole-file writes, and the
// hidden names of files being written.
#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/paths.h"
#include "platform/system.h"
#include "platform/utf8.h"

namespace platform {

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A canonical decimal number of at most `max` (no sign, no leading zero), as "%lu" prints it.
std::optional<unsigned long> Decimal(std::string_view digits, unsigned long max) {
    if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    unsigned long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned long long>(c - '0');
    }
    if (value > max)
        return std::nullopt;
    return static_cast<unsigned long>(value);
}

// The last ".FIELD" of `rest`, which keeps what stands before it.
std::optional<std::string_view> LastField(std::string_view& rest) {
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const std::string_view field = rest.substr(dot + 1);
    rest = rest.substr(0, dot);
    return field;
}

}  // namespace

HiddenWriter ThisWriter() {
    // FNV-1a over the machine's name and the system's family: a Linux process and a Windows one
    // under Wine on the same machine count their ids apart.
    static const std::uint32_t machine = [] {
        std::uint32_t hash = 2166136261u;
        for (char c : MachineName() + '/' + SystemFamily()) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 16777619u;
        }
        return hash;
    }();
    return HiddenWriter{machine, CurrentProcessId()};
}

std::string HiddenNameBeside(const std::string& finalPath, const HiddenWriter& writer,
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
    char suffix[80];
    std::snprintf(suffix, sizeof suffix, ".%08x-%lu.%u.%s", static_cast<unsigned>(writer.machine),
                  writer.process, counter.fetch_add(1), tag);
    std::string hidden = ".";
    hidden.append(name, 0, kept);
    hidden += suffix;
    return JoinPath(FolderOf(finalPath), hidden);
}

std::optional<HiddenWriter> WriterOfHiddenName(std::string_view name) {
    if (name.size() < 2 || name[0] != '.')
        return std::nullopt;
    std::string_view rest = name.substr(1);
    const auto tag = LastField(rest);
    const auto number = LastField(rest);
    const auto writer = LastField(rest);
    // What is left is the final name, never empty.
    if (!tag || (*tag != "tmp" && *tag != "new") || !number || !Decimal(*number, 0xFFFFFFFFul) ||
        !writer || writer->size() < 10 || (*writer)[8] != '-' || rest.empty())
        return std::nullopt;
    HiddenWriter found;
    for (char c : writer->substr(0, 8)) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit && !(c >= 'a' && c <= 'f'))
            return std::nullopt;
        found.machine =
            found.machine * 16 + static_cast<std::uint32_t>(digit ? c - '0' : c - 'a' + 10);
    }
    const auto process = Decimal(writer->substr(9), 0xFFFFFFFFul);
    if (!process || *process == 0)
        return std::nullopt;
    found.process = *process;
    return found;
}

int RemoveAbandonedHiddenFiles(const std::string& folder) {
    const HiddenWriter self = ThisWriter();
    int removed = 0;
    for (const DirEntry& entry : ListFolder(folder, ".*")) {
        const std::optional<HiddenWriter> writer = WriterOfHiddenName(entry.name);
        if (entry.isDirectory || !writer || writer->machine != self.machine ||
            writer->process == self.process || !ProcessHasEnded(writer->process))
            continue;
        if (RemoveFile(JoinPath(folder, entry.name)))
            ++removed;
    }
    return removed;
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
