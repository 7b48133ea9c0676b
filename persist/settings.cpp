// The settings record moved between the file and the main window's gadgets.
#include "persist/settings.h"

#include "persist/settings_file.h"
#include "ui/gui.h"

namespace persist {

void LoadSettings(bool folderGivenOnCommandLine) {
    const auto record = ReadSettingsFile(SettingsFilePath());
    // With no readable record, every gadget keeps what it holds now.
    if (!record)
        return;
    // Texts and states are matched to gadgets by index, so the order of SettingsTextGadgets and
    // SettingsStateGadgets is the record's field order.
    for (std::size_t i = 0; i < SettingsTextGadgets.size(); ++i) {
        // The first text gadget keeps the command-line value instead of the saved one.
        if (i == 0 && folderGivenOnCommandLine)
            continue;
        ui::SetGadgetText(SettingsTextGadgets[i], record->texts[i]);
    }
    for (std::size_t i = 0; i < SettingsStateGadgets.size(); ++i)
        ui::SetGadgetState(SettingsStateGadgets[i], record->states[i]);
}

// All gadgets are read back, including that first text gadget.
void SaveSettings() {
    SettingsRecord record;
    for (std::size_t i = 0; i < SettingsTextGadgets.size(); ++i)
        record.texts[i] = ui::GetGadgetText(SettingsTextGadgets[i]);
    for (std::size_t i = 0; i < SettingsStateGadgets.size(); ++i)
        record.states[i] = ui::GetGadgetState(SettingsStateGadgets[i]);
    WriteSettingsFile(SettingsFilePath(), record);
}

}  // namespace persist
