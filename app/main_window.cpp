// Builds the main window: its gadgets in creation order (which is also the Tab order), then the
// start values.
#include "app/main_window.h"

#include "common/numbers.h"
#include "common/version.h"
#include "job/defaults.h"
#include "job/messages.h"
#include "persist/sendto.h"
#include "platform/paths.h"
#include "platform/utf8.h"
#include "ui/gui.h"

#include <algorithm>

namespace {

// This question is both the prompt's text when the window opens and what FolderPromptText returns
// when no pictures were handed over.
constexpr std::string_view PromptQuestion =
    "Bitte wählen Sie ein Verzeichnis aus, in dem sich JPG-, PNG oder BMP-Dateien befinden:";
// The folder's name in the prompt, in characters: with the rest of the text it fills the prompt's
// two lines at most.
constexpr std::size_t PromptNameCharacters = 20;

// The folder's own name (a root as it is written), cut to PromptNameCharacters with "…".
std::string ShownFolderName(const std::string& folder) {
    // Trailing separators are cut first, so a folder ending in a separator still yields its last
    // name. A root has no name, so its path is shown as given.
    std::string name = platform::NameOf(platform::WithoutTrailingSeparators(folder));
    if (name.empty())
        name = folder;
    // `end` is a byte offset and `count` a character count. A 25-character name stops at count 20,
    // with `end` at the 21st character; trailing spaces are trimmed and "…" is added. A name of
    // exactly 20 characters leaves the loop with `end` at its size and is returned whole.
    std::size_t end = 0;
    for (std::size_t count = 0; end < name.size(); ++count) {
        if (count == PromptNameCharacters) {
            while (end > 0 && name[end - 1] == ' ')
                --end;
            return name.substr(0, end) + "…";
        }
        // At least one byte is taken per step, so the loop moves on even when no sequence length
        // is found at `end`.
        end += std::max<std::size_t>(platform::Utf8SequenceAt(name, end), 1);
    }
    return name;
}

}  // namespace

std::string FolderPromptText(int handedOver, const std::string& folder) {
    // Zero or a negative count gives the plain question.
    if (handedOver <= 0)
        return std::string(PromptQuestion);
    // Singular only for exactly one picture; 3 gives "3 Bilder".
    const std::string count = handedOver == 1 ? "1 Bild" : std::to_string(handedOver) + " Bilder";
    return count + " aus „" + ShownFolderName(folder) +
           "“ übergeben; ein anderer Ordner nimmt wieder alle:";
}

// The event loop calls this with 0 and an empty folder to restore the question.
void SetFolderPrompt(int handedOver, const std::string& folder) {
    ui::SetGadgetText(GadgetPrompt, FolderPromptText(handedOver, folder));
}

// False when either call fails; in that case no gadgets have been created.
bool OpenMainWindow(const std::string& startFolder) {
    if (!ui::OpenWindow(WindowMain, 538, 459,
                        std::string("Der grandiose Pixelquetscher (oder auch -vergrößerer, je nach "
                                    "Einsatz) v") +
                            ProgramVersion,
                        ui::FrameCloseBox))
        return false;
    if (!ui::UseWindow(WindowMain))
        return false;

    ui::FolderTreeGadget(GadgetFolderTree, 10, 50, 250, 360);
    ui::TextGadget(GadgetPrompt, 10, 10, 250, 30, std::string(PromptQuestion), ui::TextCentre);
    ui::FrameGadget(GadgetOptionsFrame, 270, 50, 260, 360, "Optionen");
    // The preset options stack 20 pixels apart from y 80, and entry i of SizePresets belongs to
    // PresetGadgets[i]. PresetGadgets therefore needs at least as many entries as SizePresets.
    for (std::size_t i = 0; i < SizePresets.size(); ++i) {
        ui::OptionGadget(PresetGadgets[i], 290, 80 + 20 * static_cast<int>(i), 90, 20,
                         std::string(SizePresets[i].text));
    }
    ui::OptionGadget(GadgetModePixel, 290, 170, 100, 20, "Pixel:");
    ui::OptionGadget(GadgetModePercent, 290, 200, 100, 20, "Prozent:");
    ui::ButtonGadget(GadgetHelp, 450, 10, 80, 30, "» Hilfe «");
    ui::StringGadget(GadgetPixelWidth, 400, 170, 50, 20, std::string(DefaultPixelWidth));
    ui::StringGadget(GadgetPixelHeight, 470, 170, 50, 20, std::string(DefaultPixelHeight));
    ui::StringGadget(GadgetPercentWidth, 400, 200, 50, 20, std::string(DefaultPercent));
    ui::StringGadget(GadgetPercentHeight, 470, 200, 50, 20, std::string(DefaultPercent));
    // ButtonDefault lets Return press the start button.
    ui::ButtonGadget(GadgetStart, 220, 420, 90, 30, std::string(StartButtonText),
                     ui::ButtonDefault);
    ui::TextGadget(GadgetCredit, 390, 430, 140, 20, "© Pixelquetscher-Projekt", ui::TextLeft);
    ui::TextGadget(GadgetPresetNote, 390, 90, 120, 20, "sogar mit Presets!", ui::TextRight);
    ui::CheckBoxGadget(GadgetSmooth, 290, 235, 110, 20, "Kantenglättung");
    ui::CheckBoxGadget(GadgetKeepOrientation, 290, 255, 180, 20, "Seitenverhältnis retten");
    ui::ButtonGadget(GadgetPreview, 450, 235, 70, 20, "Vorschau");
    ui::TextGadget(GadgetQualityLabel, 290, 290, 70, 15, "JPEG-Qualität:", ui::TextLeft);
    // The quality track bar runs from 0 to 10; DefaultQuality has to lie in this range.
    ui::TrackBarGadget(GadgetQuality, 370, 290, 150, 20, 0, 10, ui::TrackBarTicks);
    // The three labels under the track bar mark its low end, its high end and its middle.
    ui::TextGadget(GadgetQualityLow, 380, 315, 30, 15, "würg", ui::TextLeft);
    ui::TextGadget(GadgetQualityHigh, 480, 315, 30, 15, "geil", ui::TextRight);
    ui::TextGadget(GadgetQualityMid, 420, 315, 50, 15, "mittel", ui::TextCentre);
    ui::TextGadget(GadgetPrefixLabel, 290, 353, 150, 20,
                   "Zeichenfolge vor Dateinamen:", ui::TextLeft);
    ui::StringGadget(GadgetPrefix, 450, 350, 60, 20, std::string(DefaultPrefix));
    ui::TextGadget(GadgetTargetDirLabel, 290, 383, 150, 20,
                   "Name des Zielverzeichnisses:", ui::TextLeft);
    ui::StringGadget(GadgetTargetDir, 450, 380, 60, 20, std::string(DefaultTargetDir));
    ui::CheckBoxGadget(GadgetSendTo, 10, 425, 145, 20, "\"Senden an\" aktivieren");

    // Start values are set only after every gadget exists. DefaultPreset indexes PresetGadgets.
    ui::SetGadgetState(PresetGadgets[DefaultPreset], 1);
    ui::SetGadgetState(GadgetQuality, DefaultQuality);
    ui::SetGadgetState(GadgetSmooth, DefaultSmooth ? 1 : 0);
    ui::SetGadgetState(GadgetKeepOrientation, DefaultKeepOrientation ? 1 : 0);
    ui::SetGadgetText(GadgetFolderTree, startFolder);
    // The box starts ticked at every start; saved settings loaded afterwards in
    // OpenMainWindowWithSettings may clear it.
    ui::SetGadgetState(GadgetSendTo, 1);

    // At every start, so the actions follow the program file wherever it was moved to.
    persist::CreateSendToShortcut();
    return true;
}
