// ReadJobOptions: the size, mode, smoothing, orientation and quality settings taken from the main
// window's gadgets at the start of every run.
#include "job/read_options.h"

#include <iterator>

#include "common/numbers.h"
#include "job/defaults.h"
#include "job/options.h"
#include "ui/gui.h"

void ReadJobOptions() {
    // With no size option set, the last run's size stays.
    JobOptions.sizeMode = SizeMode::Fixed;

    static_assert(std::size(PresetGadgets) == SizePresets.size());
    for (std::size_t i = 0; i < SizePresets.size(); ++i) {
        if (ui::GetGadgetState(PresetGadgets[i]) == 1)
            SetFixedSize(JobOptions, SizePresets[i].width, SizePresets[i].height);
    }
    if (ui::GetGadgetState(GadgetModePixel) == 1)
        SetPixelSize(JobOptions, ParseNumber(ui::GetGadgetText(GadgetPixelWidth)),
                     ParseNumber(ui::GetGadgetText(GadgetPixelHeight)));
    if (ui::GetGadgetState(GadgetModePercent) == 1)
        SetPercentSize(JobOptions, ParseNumber(ui::GetGadgetText(GadgetPercentWidth)),
                       ParseNumber(ui::GetGadgetText(GadgetPercentHeight)));
    JobOptions.scaleMode =
        ui::GetGadgetState(GadgetSmooth) != 0 ? image::ScaleMode::Smooth : image::ScaleMode::Raw;
    JobOptions.keepOrientation = ui::GetGadgetState(GadgetKeepOrientation) != 0;
    JobOptions.jpegQuality = ui::GetGadgetState(GadgetQuality);  // the track bar keeps 0 to 10
}
