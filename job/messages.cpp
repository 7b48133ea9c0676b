// The run's texts that carry numbers or names.
#include "job/messages.h"

#include "job/fate.h"
#include "job/plan.h"
#include "platform/paths.h"

namespace {

// An empty option gives an empty string, so the window's texts have no parentheses; an option "x"
// gives " (x)", with its leading space.
std::string Hint(std::string_view option) {
    return option.empty() ? std::string() : " (" + std::string(option) + ")";
}

}  // namespace

// Each hint follows its own noun, so an empty option leaves only that noun bare and the sentence
// still reads whole.
std::string OverwriteText(std::string_view targetOption, std::string_view prefixOption) {
    return "Die verkleinerten Bilder würden die Originale überschreiben. Bitte geben Sie ein "
           "Zielverzeichnis" +
           Hint(targetOption) + " oder eine Zeichenfolge vor den Dateinamen" + Hint(prefixOption) +
           " an.";
}

// The closing sentence is cut after "einen " and the chosen instruction completes it, ending with
// its own full stop.
std::string OutsideTargetText(std::string_view targetOption) {
    // Where paths start with drives, a name can leave the folder in more ways than one.
    const std::string_view how =
        platform::PathsHaveDrives
            ? "Namen ohne \"..\" an, der weder mit \"\\\" noch mit einem Laufwerk wie \"C:\" "
              "beginnt."
            : "Namen ohne \"..\" und ohne \"/\" am Anfang an.";
    return "Das Zielverzeichnis" + Hint(targetOption) +
           " muss im gewählten Ordner liegen. Bitte geben Sie einen " + std::string(how);
}

namespace {

// What is wrong with a name, for a sentence about `what` ("Der Name des Zielverzeichnisses").
std::string FaultSentence(const platform::NameFault& fault, const std::string& what) {
    // Kind::None breaks out to the empty result, so a caller must test the kind first, as
    // NameFaultText does.
    switch (fault.kind) {
        case platform::NameFault::Kind::None:
            break;
        case platform::NameFault::Kind::Character:
            return what + " darf das Zeichen „" + fault.text + "“ nicht enthalten.";
        case platform::NameFault::Kind::Control:
            return what + " darf kein Steuerzeichen (wie einen Tabulator) enthalten.";
        case platform::NameFault::Kind::Reserved:
            // fault.text holds the device's name as the check reported it.
            return what + " darf nicht „" + fault.text +
                   "“ lauten (auch nicht mit Endung): So heißt ein Gerät.";
    }
    return {};
}

}  // namespace

// The target name is checked before the prefix, and only one fault is ever reported. An empty
// result means that both are fine.
std::string NameFaultText(std::string_view targetName, std::string_view prefix,
                          std::string_view targetOption, std::string_view prefixOption) {
    const platform::NameFault target = FaultInTargetName(targetName);
    if (target.kind != platform::NameFault::Kind::None)
        return FaultSentence(target, "Der Name des Zielverzeichnisses" + Hint(targetOption)) +
               " Bitte geben Sie einen anderen Namen an.";
    const platform::NameFault start = FaultInPrefix(prefix);
    // Only Reserved gets its own sentence here; Character and Control share the wording of
    // FaultSentence with the prefix as subject.
    if (start.kind != platform::NameFault::Kind::None) {
        // A prefix is only the start of a name: a device's name counts there with its dot.
        std::string text =
            start.kind == platform::NameFault::Kind::Reserved
                ? "Die Zeichenfolge vor den Dateinamen" + Hint(prefixOption) + " darf nicht mit „" +
                      start.text + ".“ beginnen: So heißt ein Gerät."
                : FaultSentence(start, "Die Zeichenfolge vor den Dateinamen" + Hint(prefixOption));
        // The closing request is added to either sentence, so every prefix refusal ends the same
        // way.
        return text + " Bitte geben Sie eine andere an.";
    }
    return {};
}

// The separator after the folder marks it as a folder; the reason from WriteErrorText sits in
// parentheses.
std::string NoTargetText(const std::string& targetDir, platform::WriteError why) {
    return "Im Zielverzeichnis " + targetDir + platform::PathSeparator +
           " kann nichts gespeichert werden (" + std::string(WriteErrorText(why)) +
           "). Es wurde kein Bild verkleinert.";
}

// There is no check of the range, so done 3 and total 10 give "3 von 10", and a done above total
// prints as given.
std::string ProgressCountText(int done, int total) {
    return std::to_string(done) + " von " + std::to_string(total);
}

namespace {

// "\rAchtung: 1 Bild konnte ..." / "\rAchtung: N Bilder konnten ..."; nothing for 0.
std::string Warning(int count, std::string_view one, std::string_view many, std::string_view rest) {
    // A count of 0 or below adds nothing, so the final text carries lines only for counts that are
    // not zero.
    if (count <= 0)
        return {};
    const std::string_view noun = count == 1 ? one : many;
    // Each warning begins with "\r" as its separator. For example, count 2 with "Bilder" gives
    // "\rAchtung: 2 Bilder " followed by the rest and a full stop.
    return "\rAchtung: " + std::to_string(count) + " " + std::string(noun) + " " +
           std::string(rest) + ".";
}

}  // namespace

std::string FinalText(const std::string& targetDir, const RunCounts& counts) {
    // Only written > 0 names the folder. With no copy written, the other sentence is chosen
    // whatever the other counts hold.
    std::string text =
        counts.written > 0
            ? "Okay, das war's, die verkleinerten Bilder befinden sich nun in " + targetDir +
                  platform::PathSeparator + ". Viel Spaß noch!"
            : std::string("Okay, das war's, es wurde jedoch kein verkleinertes Bild gespeichert.");
    const bool one = counts.failedSaves == 1;
    // The warnings follow in a fixed order: saves, then reads, then partial reads. For counts {5,
    // 0, 1, 0}, the folder sentence is followed by the single line "\rAchtung: 1 Datei konnte
    // nicht gelesen werden."
    text += Warning(counts.failedSaves, "Bild", "Bilder",
                    one ? "konnte nicht gespeichert werden" : "konnten nicht gespeichert werden");
    text += Warning(
        counts.notRead, "Datei", "Dateien",
        counts.notRead == 1 ? "konnte nicht gelesen werden" : "konnten nicht gelesen werden");
    text += Warning(counts.incomplete, "Bild", "Bilder",
                    counts.incomplete == 1 ? "konnte nur teilweise gelesen werden (Rest grau)"
                                           : "konnten nur teilweise gelesen werden (Rest grau)");
    return text;
}
