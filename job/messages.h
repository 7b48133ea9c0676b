// The texts a run shows or prints, in one place, so that the window and the batch command say the
// same thing in the same words.
#pragma once

#include <string>
#include <string_view>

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
// "N von M": pictures handled of those listed.
std::string ProgressCountText(int done, int total);
// The final message of a batch run, with a line each for copies not saved and files not read.
std::string FinalText(const std::string& targetDir, int failedSaves, int notRead);
