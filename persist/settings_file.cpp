// Byte layout, reading rules and safe storage of the settings record.
#include "persist/settings_file.h"

#include <cstdint>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/text_encoding.h"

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
    // Without a name for the current folder it is still usable by its relative name.
    const std::optional<std::string> cwd = platform::CurrentFolder();
    return cwd ? *cwd + SettingsFileName : std::string(SettingsFileName);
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
    if (platform::KindOf(local) == platform::FileKind::File)
        return local;
    const std::string folder = platform::ProgramConfigFolder();
    if (folder.empty())
        return {};
    return platform::JoinPath(folder, SettingsFileName);
}

std::optional<SettingsRecord> ReadSettingsFile(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    // A FIFO or a device under the settings name is refused without waiting for a writer; a huge
    // or endless file is read only as far as a record could reach.
    std::optional<platform::InputFile> file = platform::InputFile::Open(path);
    if (!file)
        return std::nullopt;
    std::string bytes(MaxSettingsBytes, '\0');
    bytes.resize(file->Read(bytes.data(), bytes.size()));
    SettingsRecord record = DecodeSettings(bytes);
    for (auto& text : record.texts)
        text = platform::StoredTextToUtf8(text);
    return record;
}

bool WriteSettingsFile(const std::string& path, const SettingsRecord& record) {
    if (path.empty())
        return false;
    // Replacing a symbolic link would cut the link; the save goes to the file it names.
    const std::string target = platform::LinkTarget(path).value_or(path);
    if (!platform::MakeFolders(platform::FolderOf(target)))
        return false;
    return platform::WriteFileAtomically(target, EncodeSettings(record), /*durable=*/true);
}

}  // namespace persist
