// ShowPreview: runs the job in preview mode, shows the copy with its size in the title until the
// picture is clicked, and removes the copy and its private folder whatever happened.
#include "job/preview.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "common/numbers.h"
#include "image/codec.h"
#include "image/image.h"
#include "image/scale.h"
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

ShownSize PreviewShownSize(int width, int height, int roomWidth, int roomHeight) {
    if (width <= 0 || height <= 0)
        return {};
    if (roomWidth <= 0 || roomHeight <= 0 || (width <= roomWidth && height <= roomHeight))
        return {width, height};
    // The side that overflows most decides the factor; 64-bit products, rounded down so the
    // shown picture never exceeds the room.
    const std::int64_t w = width, h = height;
    ShownSize shown;
    if (w * roomHeight > h * roomWidth) {
        shown.width = roomWidth;
        shown.height = static_cast<int>(h * roomWidth / w);
    } else {
        shown.height = roomHeight;
        shown.width = static_cast<int>(w * roomHeight / h);
    }
    shown.width = std::max(shown.width, 1);
    shown.height = std::max(shown.height, 1);
    return shown;
}

namespace {

// The preview's titles: the copy's real size in kilobytes, and the hint how to close it.
struct PreviewTitles {
    std::string shortTitle;
    std::string longTitle;
};

// Runs the preview job with the wait window up and loads its copy into ImagePreview; false, with
// the wait window closed, when there is nothing to show (a message said why where needed). The
// copy and its private folder are removed either way.
bool MakePreviewCopy(PreviewTitles& titles) {
    if (ui::OpenWindow(WindowPreviewWait, 320, 50, std::string(PreviewTitle), ui::FrameTitleOnly))
        ui::TextGadget(GadgetPreviewWaitText, 0, 20, 320, 20, std::string(WaitText),
                       ui::TextCentre);
    const PreviewRun run = RunPreviewJob();
    if (run.end == RunEnd::Refused) {
        RemovePreviewScratch();
        ui::CloseWindow(WindowPreviewWait);
        return false;
    }
    if (run.copy.empty() || LoadPicture(ImagePreview, run.copy) == 0) {
        RemovePreviewScratch();
        ui::CloseWindow(WindowPreviewWait);
        ui::MessageRequester(std::string(PreviewTitle), std::string(NoPicturesText));
        return false;
    }
    // The title tells the copy's real size.
    const std::int32_t kbytes = KByteValue(platform::FileSize(run.copy));
    titles.shortTitle = "Vorschaubild - " + std::to_string(kbytes) + " KByte";
    titles.longTitle = titles.shortTitle + " - zum Schließen auf das Bild klicken";
    // The copy is in memory now; nothing of it stays on disk, whatever its format.
    RemovePreviewScratch();
    return true;
}

// The picture to show: the copy, or a copy larger than the screen scaled down into `scaled`.
const Picture* FitToScreen(const Picture* copy, std::optional<Picture>& scaled) {
    if (copy == nullptr)
        return nullptr;
    int roomWidth = 0;
    int roomHeight = 0;
    ui::AvailableClientSize(roomWidth, roomHeight);
    const ShownSize shown = PreviewShownSize(copy->width(), copy->height(), roomWidth, roomHeight);
    if (shown.width != copy->width() || shown.height != copy->height()) {
        scaled = image::ScaleSmooth(*copy, shown.width, shown.height, image::DefaultLimits());
        if (scaled)
            return &*scaled;
    }
    return copy;
}

// Opens the preview window showing `picture` in place of the wait window; false when it did not
// open.
bool OpenPreviewWindow(const Picture* picture, const std::string& title) {
    const bool opened =
        picture != nullptr && ui::OpenWindow(WindowPreview, PreviewWindowWidth(picture->width()),
                                             picture->height(), title, ui::FrameTitleOnly);
    ui::CloseWindow(WindowPreviewWait);
    if (opened)
        ui::ImageGadget(GadgetPreviewImage, 0, 0, picture->width(), picture->height(),
                        {picture->data(), picture->width(), picture->height(), picture->stride()});
    return opened;
}

// Until the picture is clicked: the title changes every half second; in between the loop sleeps
// until something happens, as the main loop does, instead of waking every few milliseconds.
void WaitForClick(const PreviewTitles& titles) {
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
            ui::SetWindowTitle(WindowPreview, titles.longTitle);
        if (elapsed >= ShortTitleAt) {
            ui::SetWindowTitle(WindowPreview, titles.shortTitle);
            elapsed = 0;
        }
    }
}

}  // namespace

void ShowPreview() {
    if (BatchRunActive())
        return;  // its button is disabled then; a click that was already queued is dropped
    if (ui::GetGadgetText(GadgetFolderTree).empty()) {
        ui::MessageRequester(std::string(AppTitle), std::string(NoFolderText),
                             ui::MessageIcon::Warning);
        return;
    }
    PreviewTitles titles;
    if (!MakePreviewCopy(titles))
        return;
    std::optional<Picture> scaled;
    const Picture* picture = FitToScreen(SlotPicture(ImagePreview), scaled);
    const bool opened = OpenPreviewWindow(picture, titles.shortTitle);
    scaled.reset();  // the gadget holds its own copy of the pixels
    if (opened)
        WaitForClick(titles);
}
