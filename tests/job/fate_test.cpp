// The reasons table and the run's texts built from it: each fate's line in the progress list,
// the words for scripts, the final message's lines and the refusals.
#include "job/fate.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "job/messages.h"
#include "platform/paths.h"

namespace {

// Builds a report with the given fate and fixed source and copy paths; every other field keeps its
// default, so each case sets only the field its fate is read by: the load outcome, the save error,
// the incomplete flag or the detail.
FileReport Report(FileFate fate) {
    FileReport report;
    report.fate = fate;
    report.source = "/b/IMG_1.JPG";
    report.copy = "/b/verkleinert/k-IMG_1.JPG";
    return report;
}

}  // namespace

// One case per reason: each report must give exactly its progress line and its script word, and
// none may count as a complete copy; only a plain written report is checked to be complete and to
// have no word.
TEST(Fate, EachReasonHasItsLineAndWord) {
    using image::LoadOutcome;
    using platform::WriteError;
    // An empty why means the fate has no script word, as for a missing file or a report that
    // carries only a detail.
    const struct Case {
        FileReport report;
        const char* line;  // ProgressLine
        const char* why;   // WhyKey
    } cases[] = {
        {[] {
             FileReport r = Report(FileFate::NotLoaded);
             r.load = LoadOutcome::NotPicture;
             return r;
         }(),
         "/b/IMG_1.JPG – nicht gelesen (kein Bild)", "not-a-picture"},
        {[] {
             FileReport r = Report(FileFate::NotLoaded);
             r.load = LoadOutcome::TooLarge;
             return r;
         }(),
         "/b/IMG_1.JPG – nicht gelesen (zu groß)", "too-large"},
        {[] {
             FileReport r = Report(FileFate::NotSaved);
             r.saveError = WriteError::NoPermission;
             return r;
         }(),
         "/b/IMG_1.JPG – nicht gespeichert (keine Schreibrechte)", "permission"},
        {[] {
             FileReport r = Report(FileFate::NotSaved);
             r.saveError = WriteError::NoSpace;
             return r;
         }(),
         "/b/IMG_1.JPG – nicht gespeichert (Datenträger voll)", "disk-full"},
        {[] {
             FileReport r = Report(FileFate::NotSaved);
             r.saveError = WriteError::ReadOnly;
             return r;
         }(),
         "/b/IMG_1.JPG – nicht gespeichert (schreibgeschützt)", "read-only"},
        {[] {
             FileReport r = Report(FileFate::NotSaved);
             r.saveError = WriteError::NameTooLong;
             return r;
         }(),
         "/b/IMG_1.JPG – nicht gespeichert (Name zu lang)", "name-too-long"},
        {[] {
             // The copy was written, yet marked incomplete it is still not a complete copy, and
             // its line names the partial read instead of a write.
             FileReport r = Report(FileFate::Written);
             r.incomplete = true;
             return r;
         }(),
         "/b/IMG_1.JPG – unvollständig gelesen (Rest grau)", "incomplete"},
        {Report(FileFate::NotFound), "/b/IMG_1.JPG – nicht gefunden", ""},
        {[] {
             // The load outcome says Loaded, but the fate is NotLoaded with a detail: the expected
             // line carries the detail in the brackets and the word stays empty.
             FileReport r = Report(FileFate::NotLoaded);
             r.load = LoadOutcome::Loaded;
             r.detail = "keine gewöhnliche Datei";
             return r;
         }(),
         "/b/IMG_1.JPG – nicht gelesen (keine gewöhnliche Datei)", ""},
    };
    // Each check is tagged with the expected line so that a failing case names itself.
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressLine(c.report), c.line);
        EXPECT_EQ(WhyKey(c.report), c.why) << c.line;
        EXPECT_FALSE(IsCompleteCopy(c.report)) << c.line;
    }
    EXPECT_TRUE(IsCompleteCopy(Report(FileFate::Written)));
    EXPECT_EQ(WhyKey(Report(FileFate::Written)), "");
}

// Checks that no two load outcomes or write errors share a text, and no two save errors share a
// script word: a clash would make the set smaller than six.
TEST(Fate, TextsAndWordsAreDistinct) {
    using image::LoadOutcome;
    using platform::WriteError;
    std::set<std::string> loadTexts, writeTexts, whys;
    for (LoadOutcome load : {LoadOutcome::Loaded, LoadOutcome::Unreadable, LoadOutcome::NotPicture,
                             LoadOutcome::KindNotRead, LoadOutcome::TooLarge, LoadOutcome::Damaged})
        loadTexts.insert(std::string(LoadText(load)));
    EXPECT_EQ(loadTexts.size(), 6u);
    for (WriteError error : {WriteError::NoPermission, WriteError::NoSpace, WriteError::ReadOnly,
                             WriteError::NameTooLong, WriteError::NotFolder, WriteError::Other}) {
        writeTexts.insert(std::string(WriteErrorText(error)));
        FileReport r = Report(FileFate::NotSaved);
        r.saveError = error;
        whys.insert(std::string(WhyKey(r)));
    }
    EXPECT_EQ(writeTexts.size(), 6u);
    EXPECT_EQ(whys.size(), 6u);
    // Distinctness alone would allow any text, so one text is also checked exactly.
    EXPECT_EQ(LoadText(LoadOutcome::TooLarge), "zu groß");
}

// The opening sentence depends only on the first count: nonzero names the folder, zero says no
// copy was saved. Each other nonzero count adds a warning after a carriage return, ordered second,
// third, fourth, and singular or plural by its number; e.g. {0, 13, 2, 0} gives the no-copy
// sentence and then warnings for 13 and 2.
TEST(FinalText, SaysWhereTheCopiesAreOnlyWhenThereAreSome) {
    const struct Case {
        RunCounts counts;
        const char* text;
    } cases[] = {
        {{3, 0, 0, 0},
         "Okay, das war's, die verkleinerten Bilder befinden sich nun in /b/verkleinert/. Viel "
         "Spaß noch!"},
        {{2, 1, 1, 1},
         "Okay, das war's, die verkleinerten Bilder befinden sich nun in /b/verkleinert/. Viel "
         "Spaß noch!\rAchtung: 1 Bild konnte nicht gespeichert werden.\rAchtung: 1 Datei konnte "
         "nicht gelesen werden.\rAchtung: 1 Bild konnte nur teilweise gelesen werden (Rest "
         "grau)."},
        {{4, 0, 0, 2},
         "Okay, das war's, die verkleinerten Bilder befinden sich nun in /b/verkleinert/. Viel "
         "Spaß noch!\rAchtung: 2 Bilder konnten nur teilweise gelesen werden (Rest grau)."},
        {{0, 13, 2, 0},
         "Okay, das war's, es wurde jedoch kein verkleinertes Bild gespeichert.\rAchtung: 13 "
         "Bilder konnten nicht gespeichert werden.\rAchtung: 2 Dateien konnten nicht gelesen "
         "werden."},
        {{0, 0, 0, 0}, "Okay, das war's, es wurde jedoch kein verkleinertes Bild gespeichert."},
    };
    // The folder is named with the system's separator at its end.
    const std::string folder = std::string("/b/verkleinert") + platform::PathSeparator;
    // The expected texts are written with '/'; the folder in them is swapped for the one ending in
    // the system's separator. The empty-run cases hold no folder, so find fails and they stay
    // unchanged.
    for (const Case& c : cases) {
        std::string text = c.text;
        if (const auto at = text.find("/b/verkleinert/"); at != std::string::npos)
            text.replace(at, folder.size(), folder);
        EXPECT_EQ(FinalText("/b/verkleinert", c.counts), text);
    }
}

// The refusal for an unusable target shows the folder with a trailing separator and the write
// error's text in brackets.
TEST(Messages, RefusalsNameTheFolderTheOptionAndTheReason) {
    EXPECT_EQ(NoTargetText("/b/verkleinert", platform::WriteError::NoPermission),
              std::string("Im Zielverzeichnis /b/verkleinert") + platform::PathSeparator +
                  " kann nichts gespeichert werden (keine "
                  "Schreibrechte). Es wurde kein Bild verkleinert.");
    // Windows' words name its separator and drives.
    EXPECT_EQ(OutsideTargetText(),
              platform::PathsHaveDrives
                  ? "Das Zielverzeichnis muss im gewählten Ordner liegen. Bitte geben Sie einen "
                    "Namen ohne \"..\" an, der weder mit \"\\\" noch mit einem Laufwerk wie "
                    "\"C:\" beginnt."
                  : "Das Zielverzeichnis muss im gewählten Ordner liegen. Bitte geben Sie einen "
                    "Namen ohne \"..\" und ohne \"/\" am Anfang an.");
    // Given an option name, the refusal puts it in brackets after the word for the target folder;
    // only that fragment is checked.
    EXPECT_NE(OutsideTargetText("--target").find("Zielverzeichnis (--target) muss"),
              std::string::npos);
}
