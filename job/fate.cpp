// The reasons table: each fate, load outcome and write error with its fixed word for scripts and
// its German text, so the same failure reads the same in the window, on the terminal and in JSON.
#include "job/fate.h"

#include <array>

namespace {

// One row of a reasons table: a fixed word for scripts and the German text people read; each
// table's rows are indexed by an enum's value.
struct Reason {
    std::string_view key;
    std::string_view text;
};

// By FileFate.
constexpr auto FateReasons = std::to_array<Reason>({
    {"written", "geschrieben"},
    {"not-saved", "nicht gespeichert"},
    {"not-loaded", "nicht gelesen"},
    {"not-found", "nicht gefunden"},
    {"folder", "ein Ordner, kein Bild"},
    {"unknown-name", "keine Bildendung"},
    {"refused", "abgelehnt, die Kopie würde ein Original überschreiben"},
    {"duplicate", "doppelt aufgeführt"},
});
// A fate added without a row fails to compile here; the rows' order must still follow FileFate's.
static_assert(FateReasons.size() == FileFateCount, "a row for each FileFate");

// By image::LoadOutcome.
constexpr auto LoadReasons = std::to_array<Reason>({
    {"loaded", "gelesen"},
    {"unreadable", "nicht lesbar"},
    {"not-a-picture", "kein Bild"},
    {"kind-not-read", "Bildart nicht unterstützt"},
    {"too-large", "zu groß"},
    {"damaged", "beschädigt"},
});
static_assert(LoadReasons.size() == static_cast<std::size_t>(image::LoadOutcome::Damaged) + 1,
              "a row for each LoadOutcome; Damaged is the last");

// By platform::WriteError.
constexpr auto WriteReasons = std::to_array<Reason>({
    {"", ""},
    {"permission", "keine Schreibrechte"},
    {"disk-full", "Datenträger voll"},
    {"read-only", "schreibgeschützt"},
    {"name-too-long", "Name zu lang"},
    {"no-folder", "kein Ordner"},
    {"io-error", "Schreibfehler"},
});
static_assert(WriteReasons.size() == static_cast<std::size_t>(platform::WriteError::Other) + 1,
              "a row for each WriteError; Other is the last");

// Not a fate row: WhyKey and FateText use it for a Written report whose picture data ended early.
constexpr Reason Incomplete = {"incomplete", "unvollständig gelesen (Rest grau)"};

// Casts the enum value to an index; a value past the table falls back to row 0, so a FileFate cast
// from 9 reads as "written".
template <std::size_t N, typename E>
const Reason& Row(const std::array<Reason, N>& table, E value) {
    const auto i = static_cast<std::size_t>(value);
    return table[i < N ? i : 0];
}

}  // namespace

std::string_view FateKey(FileFate fate) {
    return Row(FateReasons, fate).key;
}

std::string_view LoadText(image::LoadOutcome load) {
    return Row(LoadReasons, load).text;
}

std::string_view WriteErrorText(platform::WriteError error) {
    return Row(WriteReasons, error).text;
}

// Written gives "incomplete" or nothing; NotLoaded takes the load outcome's key, NotSaved the
// write error's; every other fate gives nothing.
std::string_view WhyKey(const FileReport& report) {
    if (report.fate == FileFate::Written)
        return report.incomplete ? Incomplete.key : std::string_view();
    if (report.fate == FileFate::NotLoaded && report.load != image::LoadOutcome::Loaded)
        return Row(LoadReasons, report.load).key;
    if (report.fate == FileFate::NotSaved)
        return Row(WriteReasons, report.saveError).key;
    return {};
}

// The fate's text, then the finer reason in parentheses: NotLoaded with TooLarge gives "nicht
// gelesen (zu groß)". An incomplete copy's text stands alone.
std::string FateText(const FileReport& report) {
    if (report.fate == FileFate::Written && report.incomplete)
        return std::string(Incomplete.text);
    std::string text(Row(FateReasons, report.fate).text);
    std::string_view more;
    if (report.fate == FileFate::NotLoaded && report.load != image::LoadOutcome::Loaded)
        more = LoadText(report.load);
    else if (report.fate == FileFate::NotSaved)
        more = WriteErrorText(report.saveError);
    // The report's detail is used only when no load or write reason gave text, as for NotFound or
    // Folder.
    if (more.empty())
        more = report.detail;
    if (!more.empty()) {
        text += " (";
        text += more;
        text += ')';
    }
    return text;
}

// Source path and fate text joined by an en dash.
std::string ProgressLine(const FileReport& report) {
    return report.source + " – " + FateText(report);
}
