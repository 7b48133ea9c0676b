// The run's texts that carry numbers or names.
#include "job/messages.h"

#include "platform/paths.h"

namespace {

std::string Hint(std::string_view option) {
    return option.empty() ? std::string() : " (" + std::string(option) + ")";
}

}  // namespace

std::string OverwriteText(std::string_view targetOption, std::string_view prefixOption) {
    return "Die verkleinerten Bilder würden die Originale überschreiben. Bitte geben Sie ein "
           "Zielverzeichnis" +
           Hint(targetOption) + " oder eine Zeichenfolge vor den Dateinamen" + Hint(prefixOption) +
           " an.";
}

std::string ProgressCountText(int done, int total) {
    return std::to_string(done) + " von " + std::to_string(total);
}

std::string FinalText(const std::string& targetDir, int failedSaves, int notRead) {
    std::string text = "Okay, das war's, die verkleinerten Bilder befinden sich nun in " +
                       targetDir + platform::PathSeparator + ". Viel Spaß noch!";
    if (failedSaves == 1)
        text += "\rAchtung: 1 Bild konnte nicht gespeichert werden.";
    else if (failedSaves > 1)
        text += "\rAchtung: " + std::to_string(failedSaves) +
                " Bilder konnten nicht gespeichert werden.";
    if (notRead == 1)
        text += "\rAchtung: 1 Datei konnte nicht gelesen werden.";
    else if (notRead > 1)
        text += "\rAchtung: " + std::to_string(notRead) + " Dateien konnten nicht gelesen werden.";
    return text;
}
