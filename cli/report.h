// What pixelquetscher-batch says about each file: a line for people, or one JSON object a line
// for scripts.
#pragma once

#include <string>
#include <string_view>

#include "job/fate.h"

// A JSON string literal, quotes included. Paths are bytes: valid UTF-8 passes through, and each
// byte that is not part of a valid UTF-8 sequence becomes U+FFFD.
std::string JsonString(std::string_view bytes);

// One JSON object without the line end: source, copy (the planned copy's path whenever a pass
// took the file, written or not; null when none was planned), written, width and height when the
// picture loaded, reason and text when not written, why where the reasons table has a finer word
// (a load outcome or a save error), and "incomplete":true with why and text for a copy whose
// picture was read only in part. A path that is not valid UTF-8 also comes exactly as
// "source_base64" / "copy_base64".
std::string JsonLine(const FileReport& report);

// The line for people: "SOURCE -> COPY WxH" when written (with ", TEXT" for a copy read only in
// part), "TEXT: PATH" otherwise.
std::string HumanLine(const FileReport& report);
