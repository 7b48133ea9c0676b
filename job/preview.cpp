// ShowPreview: runs the job in preview mode, shows the copy with its size in the title until the
// picture is clicked, and removes the copy and its private folder whatever happened.
#include "job/preview.h"

#include <algorithm>
#include <limits>
#include <string>

#include "common/numbers.h"
#include "image/image.h"
#include "job/messages.h"
#include "job/run.h"
#include "platform/files.h"
#include "ui/gui.h"

std::int32_t KByteValue(std::int64_t bytes) {
    if (bytes <= 0)
        return 0;
    const float kbytes = static_cast<float>(bytes) / 1024.0f;
    if (kbytes >= 2147483520.0f)  // the largest float below 2^31
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(kbytes);  // truncates toward zero
}

int PreviewWindowWidth(int pictureWidth) {
    return std::max(pictureWidth, 300);
}

void ShowPreview() {
    if (BatchRunActive())
        return;  // its button is disabled then; a click that was already queued is dropped
    if (ui::GetGadgetText(GadgetFolderTree).empty()) {
        ui::MessageRequester(std::string(AppTitle), std::string(NoFolderText));
        return;
    }
    if (ui::OpenWindow(WindowPreviewWait, 320, 50, std::string(PreviewTitle), ui::FrameTitleOnly))
        ui::TextGadget(GadgetPreviewWaitText, 0, 20, 320, 20, std::string(WaitText),
                       ui::TextCentre);

    JobTargetFile.clear();
    if (RunResizeJobFor(1) == RunEnd::Refused) {
        RemovePreviewScratch();
        ui::CloseWindow(WindowPreviewWait);
        return;
    }
    if (JobTargetFile.empty() || LoadPicture(ImagePreview, JobTargetFile) == 0) {
        RemovePreviewScratch();
        ui::CloseWindow(WindowPreviewWait);
        ui::MessageRequester(std::string(PreviewTitle), std::string(NoPicturesText));
        return;
    }
    const Picture* picture = SlotPicture(ImagePreview);
    const std::int32_t kbytes = KByteValue(platform::FileSize(JobTargetFile));
    const std::string shortTitle = "Vorschaubild - " + std::to_string(kbytes) + " KByte";
    const std::string longTitle = shortTitle + " - zum Schließen auf das Bild klicken";

    const bool opened =
        picture != nullptr && ui::OpenWindow(WindowPreview, PreviewWindowWidth(picture->width()),
                                             picture->height(), shortTitle, ui::FrameTitleOnly);
    // The copy is in memory now; nothing of it stays on disk, whatever its format.
    RemovePreviewScratch();
    ui::CloseWindow(WindowPreviewWait);
    if (!opened)
        return;
    ui::ImageGadget(GadgetPreviewImage, 0, 0, picture->width(), picture->height(),
                    {picture->data(), picture->width(), picture->height(), picture->stride()});

    // The title changes every half second; in between the loop sleeps until something happens,
    // as the main loop does, instead of waking every few milliseconds.
    constexpr int LongTitleAt = 500;
    constexpr int ShortTitleAt = 1000;
    int elapsed = 0;  // milliseconds since the short title was set
    for (;;) {
        const int event = ui::PollEvent();
        if (event == ui::EventGadget && ui::EventGadgetNumber() == GadgetPreviewImage) {
            ui::CloseWindow(WindowPreview);
            return;
        }
        if (event != ui::EventNone)
            continue;
        const int next = elapsed < LongTitleAt ? LongTitleAt : ShortTitleAt;
        const int before = elapsed;
        elapsed += ui::WaitForEvent(next - elapsed);
        if (before < LongTitleAt && elapsed >= LongTitleAt)
            ui::SetWindowTitle(WindowPreview, longTitle);
        if (elapsed >= ShortTitleAt) {
            ui::SetWindowTitle(WindowPreview, shortTitle);
            elapsed = 0;
        }
    }
}
