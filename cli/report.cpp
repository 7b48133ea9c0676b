// The batch command's report lines. JSON is written by hand: the program needs only flat objects
// of strings, numbers and one boolean, and paths that may not be UTF-8.
#include "cli/report.h"

#include <cstdint>
#include <cstdio>

#include "platform/utf8.h"

namespace {

// Standard Base64 with '=' padding. Each group of three bytes becomes four digits, so four bytes
// give eight characters, the last two being "==".
std::string Base64(std::string_view bytes) {
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Each byte is cast to uint8_t first, so bytes above 0x7F are not sign-extended into the
        // higher bits of the group.
        std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            group |= static_cast<std::uint8_t>(bytes[i + 2]);
        out += digits[(group >> 18) & 63];
        out += digits[(group >> 12) & 63];
        // A missing second or third byte of the last group is written as '=' instead of a digit.
        out += i + 1 < bytes.size() ? digits[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[group & 63] : '=';
    }
    return out;
}

// Appends the field with a leading comma. For a path that is not valid UTF-8 it also adds
// "<key>_base64" with the exact bytes, because JsonString replaces invalid bytes with U+FFFD.
void AddPath(std::string& line, std::string_view key, std::string_view path) {
    line += ",\"";
    line += key;
    line += "\":";
    line += JsonString(path);
    if (!platform::IsValidUtf8(path)) {
        line += ",\"";
        line += key;
        line += "_base64\":\"";
        line += Base64(path);
        line += '"';
    }
}

}  // namespace

std::string JsonString(std::string_view bytes) {
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = platform::Utf8SequenceAt(bytes, i);
        if (length == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            // Printable ASCII and whole multi-byte sequences are copied unchanged.
            out.append(bytes.substr(i, length));
        }
        i += length;
    }
    out += '"';
    return out;
}

std::string JsonLine(const FileReport& report) {
    std::string line = "{";
    AddPath(line, "source", report.source);
    // Removes the comma that AddPath put before the first field, turning "{," into "{".
    line.erase(1, 1);  // the comma before the first field
    if (report.copy.empty())
        line += ",\"copy\":null";
    else
        AddPath(line, "copy", report.copy);
    const bool written = report.fate == FileFate::Written;
    line += written ? ",\"written\":true" : ",\"written\":false";
    // Width and height appear only for reports that carry a size.
    if (report.sized) {
        line += ",\"width\":" + std::to_string(report.width);
        line += ",\"height\":" + std::to_string(report.height);
    }
    if (written && report.incomplete)
        line += ",\"incomplete\":true";
    // Only an unwritten file has a reason, taken from its fate.
    if (!written) {
        line += ",\"reason\":\"";
        line += FateKey(report.fate);
        line += '"';
    }
    if (const std::string_view why = WhyKey(report); !why.empty()) {
        line += ",\"why\":\"";
        line += why;
        line += '"';
    }
    // A complete copy needs no text; every other report carries its readable message.
    if (!IsCompleteCopy(report))
        line += ",\"text\":" + JsonString(FateText(report));
    line += '}';
    return line;
}

std::string HumanLine(const FileReport& report) {
    if (report.fate == FileFate::Written) {
        std::string line = report.source + " -> " + report.copy + " " +
                           std::to_string(report.width) + "x" + std::to_string(report.height);
        if (report.incomplete)
            line += ", " + FateText(report);
        return line;
    }
    // A copy that could not be written is named by its own path, as in a folder run.
    const std::string& path = report.fate == FileFate::NotSaved ? report.copy : report.source;
    // Gives the fate's text, a colon and the path, with the copy's path when saving failed and
    // otherwise the source's.
    return FateText(report) + ": " + path;
}
