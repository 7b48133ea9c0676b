// ReadJobOptions: the size, mode, smoothing, orientation and quality settings taken from the main
// window's gadgets at the start of every run.
#include "job/read_options.h"

#include <iterator>

#include "common/numbers.h"
#include "job/defaults.h"
#include "job/options.h"
#include "ui/gui.h"

void ReadJobOptions() {
    JobOptions.percentMode = 0;
    JobOptions.deriveOtherSide = 0;

    static_assert(std::size(PresetGadgets) == SizePresets.size());
    for (std::size_t i = 0; i < SizePresets.size(); ++i) {
        if (ui::GetGadgetState(PresetGadgets[i]) == 1) {
            JobOptions.targetWidth = static_cast<float>(SizePresets[i].width);
            JobOptions.targetHeight = static_cast<float>(SizePresets[i].height);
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
