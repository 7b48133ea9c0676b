// Byte layout, reading rules and safe storage of the settings record.
#include "persist/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>

#include "persist/user_folders.h"
#include "platform/files.h"

namespace persist {

namespace {

// The program writes no line longer than a path, so a record never comes near this; reading
// stops here so that a huge or endless file cannot stall start-up.
constexpr std::size_t MaxSettingsBytes = 64 * 1024;

bool FitsOnOneLine(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Follows the reading rules byte by byte; past the end every line is empty and every byte 0.
class RecordReader {
  public:
    explicit RecordReader(std::string_view bytes) : bytes_(bytes) {}

    std::string Line() {
        std::string text;
        while (pos_ < bytes_.size()) {
            const char c = bytes_[pos_++];
            if (c == '\r') {
                if (pos_ < bytes_.size() && bytes_[pos_] == '\n')
                    ++pos_;
                break;
            }
            if (c == '\n' || c == '\0')
                break;
            text.push_back(c);
        }
        return text;
    }

    int Byte() {
        if (pos_ >= bytes_.size())
            return 0;
        return static_cast<std::int8_t>(static_cast<unsigned char>(bytes_[pos_++]));
    }

  private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

std::string CurrentFolderFile() {
    std::string cwd(PATH_MAX, '\0');
    if (!::getcwd(cwd.data(), cwd.size()))
        return SettingsFileName;  // the directory is still usable by its relative name
    cwd.resize(std::char_traits<char>::length(cwd.c_str()));
    if (cwd.back() != '/')
        cwd += '/';
    return cwd + SettingsFileName;
}

bool IsPlainFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Replacing a symbolic link by rename() would cut the link; the save goes to the file it names.
std::string SaveTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        auto target = std::filesystem::canonical(path, ec);
        if (!ec)
            return target.string();
    }
    return path;
}

}  // namespace

std::string EncodeSettings(const SettingsRecord& record) {
    std::string bytes;
    for (const auto& text : record.texts) {
        if (FitsOnOneLine(text))
            bytes += text;
        bytes += "\r\n";
    }
    for (int state : record.states)
        bytes.push_back(static_cast<char>(static_cast<unsigned>(state) & 0xFFu));
    return bytes;
}

SettingsRecord DecodeSettings(std::string_view bytes) {
    RecordReader reader(bytes);
    SettingsRecord record;
    for (auto& text : record.texts)
        text = reader.Line();
    for (auto& state : record.states)
        state = reader.Byte();
    return record;
}

std::string SettingsFilePath() {
    std::string local = CurrentFolderFile();
    if (IsPlainFile(local))
        return local;
    const std::string config = UserConfigFolder();
    if (config.empty())
        return {};
    return config + "/pixelquetscher/" + SettingsFileName;
}

std::optional<SettingsRecord> ReadSettingsFile(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    // O_NONBLOCK: a FIFO under the settings name must not hang start-up; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes(MaxSettingsBytes, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(done);
    return DecodeSettings(bytes);
}

bool WriteSettingsFile(const std::string& path, const SettingsRecord& record) {
    if (path.empty())
        return false;
    const std::string target = SaveTarget(path);
    const auto slash = target.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(target.substr(0, slash)))
        return false;
    return platform::WriteFileAtomically(target, EncodeSettings(record), /*durable=*/true);
}

}  // namespace persist
