// File services written once over each system's few file calls (file_calls.h): wildcards, input
// files, files that appear only when complete and their hidden names, and the target folder's
// check.
#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

#include "file_calls.h"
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

std::optional<std::string> calls::ReadToEndOf(Handle handle) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const std::ptrdiff_t got = ReadSome(handle, buffer, sizeof buffer);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

WriteError PrepareWritableFolder(const std::string& folder, bool* made) {
    bool madeHere = false;
    const WriteError why = calls::MakeFolderForFiles(folder, madeHere);
    if (made)
        *made = madeHere;
    if (why != WriteError::None)
        return why;
    // Permission bits and attributes do not tell a read-only mount, an ACL or the access rights;
    // creating a file does.
    WriteError probe = WriteError::None;
    if (!AtomicFile::Create(JoinPath(folder, "probe"), &probe))
        return probe;
    return WriteError::None;  // the probe is dropped without a name
}

std::optional<InputFile> InputFile::Open(const std::string& path) {
    std::uint64_t size = 0;
    const calls::Handle handle = calls::OpenPlainFile(path, size);
    if (handle == calls::NoHandle)
        return std::nullopt;
    InputFile file;
    file.handle_ = handle;
    file.size_ = size;
    return file;
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, calls::NoHandle)), size_(other.size_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        calls::Close(handle_);
        handle_ = std::exchange(other.handle_, calls::NoHandle);
        size_ = other.size_;
    }
    return *this;
}

InputFile::~InputFile() {
    calls::Close(handle_);
}

std::size_t InputFile::Read(void* into, std::size_t size) {
    auto* bytes = static_cast<char*>(into);
    std::size_t done = 0;
    while (done < size) {
        const std::ptrdiff_t got = calls::ReadSome(handle_, bytes + done, size - done);
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::optional<std::string> InputFile::ReadAll(std::size_t maxBytes) {
    const std::optional<std::uint64_t> size = calls::Rewind(handle_);
    if (!size || *size > maxBytes)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(*size), '\0');
    bytes.resize(Read(bytes.data(), bytes.size()));  // a file that shrank meanwhile: what is there
    return bytes;
}

std::optional<AtomicFile> AtomicFile::Create(const std::string& finalPath, WriteError* why,
                                             const CreateOptions& options) {
    WriteError ignored = WriteError::None;
    WriteError& error = why ? *why : ignored;
    error = WriteError::NotFolder;
    if (finalPath.empty())
        return std::nullopt;
    if (const WriteError refused = calls::CheckNewPath(finalPath); refused != WriteError::None) {
        error = refused;
        return std::nullopt;
    }
    AtomicFile file;
    file.finalPath_ = finalPath;
    // A file without a name where the system makes one: nothing of it outlives a killed process
    // until Commit(). Otherwise a hidden name beside the final one, so that the move at the end
    // stays on one volume; where the system cannot delete it with a killed process, the next run
    // removes it (RemoveAbandonedHiddenFiles).
    file.handle_ = calls::CreateUnnamed(finalPath);
    if (file.handle_ != calls::NoHandle) {
        file.vanishes_ = true;
    } else {
        for (int attempt = 0; attempt < 100 && file.handle_ == calls::NoHandle; ++attempt) {
            std::string temp = HiddenNameBeside(finalPath, ThisWriter(), "tmp");
            const calls::NewFile created = calls::CreateHidden(temp);
            if (created.handle != calls::NoHandle) {
                file.handle_ = created.handle;
                file.vanishes_ = created.vanishes;
                file.tempPath_ = std::move(temp);
            } else if (!created.taken) {
                error = created.error;
                return std::nullopt;
            }
        }
        if (file.handle_ == calls::NoHandle) {
            error = WriteError::Other;  // every hidden name was taken
            return std::nullopt;
        }
    }
    if (options.executable) {
        if (const WriteError refused = calls::MakeExecutable(file.handle_);
            refused != WriteError::None) {
            error = refused;
            return std::nullopt;
        }
    }
    error = WriteError::None;
    return file;
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept {
    *this = std::move(other);
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        Discard();
        handle_ = std::exchange(other.handle_, calls::NoHandle);
        vanishes_ = other.vanishes_;
        failed_ = other.failed_;
        error_ = other.error_;
        finalPath_ = std::move(other.finalPath_);
        tempPath_ = std::move(other.tempPath_);
        other.tempPath_.clear();
    }
    return *this;
}

AtomicFile::~AtomicFile() {
    Discard();
}

void AtomicFile::Discard() {
    // The file goes with its last handle where the system can be told so, else by its name.
    const bool marked = handle_ != calls::NoHandle && calls::DeleteOnClose(handle_);
    calls::Close(handle_);
    if (!marked && !tempPath_.empty())
        RemoveFile(tempPath_);
    tempPath_.clear();
}

bool AtomicFile::Write(const void* data, std::size_t size) {
    if (handle_ == calls::NoHandle || failed_)
        return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        WriteError why = WriteError::None;
        const std::size_t put = calls::WriteSome(handle_, bytes, size, why);
        if (put == 0) {
            failed_ = true;
            error_ = why;
            return false;
        }
        bytes += put;
        size -= put;
    }
    return true;
}

bool AtomicFile::Fail() {
    error_ = calls::LastWriteError();  // before Discard's own calls change it
    Discard();
    return false;
}

bool AtomicFile::Commit(bool durable) {
    if (handle_ == calls::NoHandle || failed_) {
        Discard();
        return false;
    }
    if (durable && !calls::Flush(handle_))
        return Fail();
    const WriteError why = calls::MoveIntoPlace(handle_, tempPath_, finalPath_, vanishes_);
    if (why == WriteError::None)
        return true;
    error_ = why;
    Discard();
    return false;
}

}  // namespace platform
