// The settings record "quetscher.set": seven text lines ending in CR LF, then ten state bytes.
// Encoding, the lenient reading rules, where the file lives, and the file's read and safe write.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace persist {

inline constexpr char SettingsFileName[] = "quetscher.set";

struct SettingsRecord {
    // Folder, pixel width, pixel height, percent width, percent height, prefix, target folder.
    std::array<std::string, 7> texts;
    // Presets 320, 640, 800, 1024, "Pixel:", "Prozent:", smoothing, keep orientation, Send To,
    // quality; each as read back from its byte (-128 to 127).
    std::array<int, 10> states{};
};

// The record's bytes. A state is stored as its low byte. A text holding a line end or a zero byte
// could not be read back as one line and would shift every field after it, so it is stored
// empty (a folder named with a line break is then simply not remembered).
std::string EncodeSettings(const SettingsRecord& record);

// Reads a record by the lenient rules: CR LF, CR, LF and a zero byte each end a line; a missing
// line is empty and a missing byte 0; state bytes are signed; anything after them is ignored.
SettingsRecord DecodeSettings(std::string_view bytes);

// Where the settings are read from and saved to: "quetscher.set" in the current directory when
// such a file is there (the portable use), else in the program's folder of the user's config
// folder (platform::ProgramConfigFolder()). Empty when neither is known.
std::string SettingsFilePath();

// The record in the file, or nothing when the file is missing, not a plain file or unreadable.
std::optional<SettingsRecord> ReadSettingsFile(const std::string& path);

// Writes the record to a temporary file beside `path` and moves it over the old file only when it
// is complete, so an interrupted save leaves the old record whole. Creates the config folder when
// needed; a symbolic link at `path` keeps pointing at the updated file. False when nothing could
// be saved (the old file, if any, is then untouched).
bool WriteSettingsFile(const std::string& path, const SettingsRecord& record);

}  // namespace persist
