// ReadJobOptions: the size, mode, smoothing, orientation and quality settings taken from the main
// window's gadgets at the start of every run.
#include "job/read_options.h"

#include "common/numbers.h"
#include "job/options.h"
#include "ui/gui.h"

void ReadJobOptions() {
    JobOptions.percentMode = 0;
    JobOptions.deriveOtherSide = 0;

    struct Preset {
        int gadget;
        float width, height;
    };
    static constexpr Preset presets[] = {
        {GadgetPreset320, 320, 240},
        {GadgetPreset640, 640, 480},
        {GadgetPreset800, 800, 600},
        {GadgetPreset1024, 1024, 768},
    };
    for (const Preset& preset : presets) {
        if (ui::GetGadgetState(preset.gadget) == 1) {
            JobOptions.targetWidth = preset.width;
            JobOptions.targetHeight = preset.height;
        }
    }
    if (ui::GetGadgetState(GadgetModePixel) == 1) {
        JobOptions.targetWidth =
            static_cast<float>(ParseNumber(ui::GetGadgetText(GadgetPixelWidth)));
        JobOptions.targetHeight =
            static_cast<float>(ParseNumber(ui::GetGadgetText(GadgetPixelHeight)));
        if (JobOptions.targetWidth == 0 || JobOptions.targetHeight == 0)
            JobOptions.deriveOtherSide = 1;
    }
    if (ui::GetGadgetState(GadgetModePercent) == 1) {
        JobOptions.percentMode = 1;
        JobOptions.targetWidth =
            static_cast<float>(ParseNumber(ui::GetGadgetText(GadgetPercentWidth)));
        JobOptions.targetHeight =
            static_cast<float>(ParseNumber(ui::GetGadgetText(GadgetPercentHeight)));
        if (JobOptions.targetWidth == 0)
            JobOptions.targetWidth = JobOptions.targetHeight;
        if (JobOptions.targetHeight == 0)
            JobOptions.targetHeight = JobOptions.targetWidth;
    }
    JobOptions.scaleMode = ui::GetGadgetState(GadgetSmooth) != 0 ? 0 : 1;
    JobOptions.keepOrientation = ui::GetGadgetState(GadgetKeepOrientation) != 0 ? 1 : 0;
    JobOptions.jpegQuality = static_cast<std::int8_t>(ui::GetGadgetState(GadgetQuality));
}
