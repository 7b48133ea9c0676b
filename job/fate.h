// What became of each file a run matched, and the one table of reasons that the progress list,
// the final message, the batch command's lines and its JSON all take their words from.
#pragma once

#include <string>
#include <string_view>

#include "image/codec.h"
#include "platform/files.h"

// What became of one file; every value but Written says why no copy was written.
enum class FileFate {
    Written,
    NotSaved,     // loaded, but the copy could not be written
    NotLoaded,    // damaged, of a kind not read, or too large
    NotFound,     // a listed path that does not exist
    Folder,       // a listed path that is a folder
    UnknownName,  // a listed file whose name no pass takes
    Refused,      // its copy would replace a picture the run reads
    Duplicate,    // listed before under another spelling; done once
};
// How many fates there are, for tables indexed by fate; Duplicate is the last.
inline constexpr std::size_t FileFateCount = static_cast<std::size_t>(FileFate::Duplicate) + 1;

struct FileReport {
    FileFate fate = FileFate::Written;
    std::string source;  // the full source path, or the list's entry when it names no file
    std::string copy;    // the planned copy; empty when no copy was planned
    bool sized = false;  // the picture loaded: the copy's size is known
    int width = 0;
    int height = 0;
    bool incomplete = false;  // Written, but the picture's data ended early: the rest is grey
    image::LoadOutcome load = image::LoadOutcome::Loaded;         // NotLoaded: why
    platform::WriteError saveError = platform::WriteError::None;  // NotSaved: why
    std::string detail;  // more on why not, where neither of the two says it
};

// A complete copy stands under the copy's name.
inline bool IsCompleteCopy(const FileReport& report) {
    return report.fate == FileFate::Written && !report.incomplete;
}

// The fate as a fixed word for scripts ("not-loaded").
std::string_view FateKey(FileFate fate);
// The finer reason as a fixed word ("damaged", "permission", "incomplete"); empty when the fate
// says all there is.
std::string_view WhyKey(const FileReport& report);
// The German text people read: "nicht gelesen (kein Bild)", "nicht gespeichert (Datenträger
// voll)", "unvollständig gelesen (Rest grau)", "geschrieben".
std::string FateText(const FileReport& report);
// The short German text of a load outcome ("zu groß") and of a write error ("keine
// Schreibrechte").
std::string_view LoadText(image::LoadOutcome load);
std::string_view WriteErrorText(platform::WriteError error);

// A line of the progress list for a file without a complete copy: "PATH – REASON".
std::string ProgressLine(const FileReport& report);
