// The texts a run shows or prints, in one place, so that the window and the batch command say the
// same thing in the same words.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

// Title of the run's message boxes.
inline constexpr std::string_view AppTitle = "Pixelquetscher";
// Title of the box that ends a batch run.
inline constexpr std::string_view FinishedTitle = "Fertig";
inline constexpr std::string_view NoFolderText = "Bitte wählen Sie zuerst ein Verzeichnis aus.";
// The preview's box for a folder without a picture that loads.
inline constexpr std::string_view PreviewTitle = "Vorschau";
inline constexpr std::string_view NoPicturesText =
    "Im angegebenen Verzeichnis befinden sich leider keine Bilder.";
// The start button's text between runs, and while a batch run works.
inline constexpr std::string_view StartButtonText = "Los geht's";
inline constexpr std::string_view WaitText = "Bitte warten...";
// A run ended by a failure outside any one picture: the memory ran out (while listing the folder,
// say), or something else went wrong. Plain text, so that it can be said without memory.
inline constexpr const char* OutOfMemoryText =
    "Der Lauf wurde abgebrochen: Es ist nicht genug Arbeitsspeicher frei.";
inline constexpr const char* RunFailedText =
    "Der Lauf wurde abgebrochen: Es ist ein unerwarteter Fehler aufgetreten.";

// Refusal of a run whose copies would replace the pictures it reads. The batch command names its
// options for the target folder and the prefix; the window passes nothing.
std::string OverwriteText(std::string_view targetOption = {}, std::string_view prefixOption = {});
// Refusal of a target name that is absolute or climbs out of the source folder with "..". The
// batch command names its option.
std::string OutsideTargetText(std::string_view targetOption = {});
// Refusal of a target name or a prefix that the file system would not take in a name (a
// character, a device's name); empty when both are fine. The batch command names its options.
std::string NameFaultText(std::string_view targetName, std::string_view prefix,
                          std::string_view targetOption = {}, std::string_view prefixOption = {});
// The run's end before any picture was decoded: the target folder (shown with a trailing separator)
// cannot be made or takes no file, and why.
std::string NoTargetText(const std::string& targetDir, platform::WriteError why);
// "N von M": pictures handled of those listed.
std::string ProgressCountText(int done, int total);

// What a batch run's final message counts.
struct RunCounts {
    int written = 0;      // copies that stand under their names, incomplete ones included
    int failedSaves = 0;  // pictures that loaded but whose copies could not be written
    int notRead = 0;      // files that matched but did not load
    int incomplete = 0;   // copies written from pictures whose data ended early
};
// The final message of a batch run: where the copies are (only when there are some), then a line
// each for copies not saved, files not read and pictures read only in part.
std::string FinalText(const std::string& targetDir, const RunCounts& counts);
