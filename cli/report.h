// What pixelquetscher-batch says about each file: a line for people, or one JSON object a line
// for scripts.
#pragma once

#include <string>
#include <string_view>

#include "image/codec.h"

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

struct FileReport {
    FileFate fate = FileFate::Written;
    std::string source;  // the full source path, or the list's entry when it names no file
    std::string copy;    // empty when no copy was planned
    bool sized = false;  // the picture loaded: the copy's size is known
    int width = 0;
    int height = 0;
    image::LoadOutcome load = image::LoadOutcome::Loaded;  // NotLoaded: why
    std::string detail;  // more on why not, where the load outcome does not say it
};

// The fate as a fixed word for scripts ("not-loaded") and as the German text for people.
std::string_view FateKey(FileFate fate);
std::string FateText(const FileReport& report);

// A JSON string literal, quotes included. Paths are bytes: valid UTF-8 passes through, and each
// byte that is not part of a valid UTF-8 sequence becomes U+FFFD.
std::string JsonString(std::string_view bytes);

// One JSON object without the line end: source, copy, written, width and height when the
// picture loaded, reason and text when not written (and for a file that did not load, why as a
// fixed word: "unreadable", "not-a-picture", "kind-not-read", "too-large", "damaged"). A path that
// is not valid UTF-8 also comes exactly as "source_base64" / "copy_base64".
std::string JsonLine(const FileReport& report);

// The line for people: "SOURCE -> COPY WxH" when written, "TEXT: PATH" otherwise.
std::string HumanLine(const FileReport& report);
