// The batch engine over the value-level picture codecs: one picture at a time, in pass order and
// name order, with the hooks called at fixed points so a window can stay responsive.
#include "job/engine.h"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "image/codec.h"
#include "platform/files.h"

PictureOutcome ProcessPicture(const std::string& source, const std::string& copy,
                              PictureFormat format, const JobOptionsRecord& options,
                              const std::function<void()>& betweenLoadAndScale) {
    PictureOutcome outcome;
    std::optional<std::string> file = platform::ReadWholeFile(source, image::MaxFileBytes());
    if (!file)
        return outcome;
    const image::Bytes data(reinterpret_cast<const std::uint8_t*>(file->data()), file->size());
    const image::PixelLimits limits = image::DefaultLimits();
    const std::optional<image::PictureHeader> header = image::ReadHeader(data, limits);
    if (!header)
        return outcome;
    const TargetSize target = ComputeTargetSizeFor(options, header->width, header->height);

    image::DecodeOptions decode;
    decode.limits = limits;
    const bool shrinks = target.width > 0 && target.height > 0 && target.width <= header->width &&
                         target.height <= header->height;
    if (options.scaleMode == 0 && shrinks) {
        // Smooth shrinking may start from a reduced decode; raw scaling must copy source pixels.
        decode.targetWidth = target.width;
        decode.targetHeight = target.height;
    }
    std::optional<Picture> picture = image::DecodePicture(data, decode);
    file.reset();
    if (!picture)
        return outcome;
    outcome.loaded = true;
    if (betweenLoadAndScale)
        betweenLoadAndScale();

    // Sizes of 0 or less, or beyond what can be made, leave the picture as it is.
    std::optional<Picture> scaled =
        options.scaleMode == 0 ? image::ScaleSmooth(*picture, target.width, target.height, limits)
                               : image::ScaleRaw(*picture, target.width, target.height, limits);
    const Picture& result = scaled ? *scaled : *picture;
    outcome.width = result.width();
    outcome.height = result.height();
    outcome.saved = image::EncodeFile(result, format, options.jpegQuality, copy);
    return outcome;
}

namespace {

bool Stop(const EngineHooks& hooks) {
    return hooks.stopRequested && hooks.stopRequested();
}

void Poll(const EngineHooks& hooks) {
    if (hooks.poll)
        hooks.poll();
}

int CountFiles(const std::vector<platform::DirEntry>& entries) {
    int files = 0;
    for (const auto& entry : entries)
        files += entry.isDirectory ? 0 : 1;
    return files;
}

}  // namespace

EngineResult RunEngine(const RunPlan& plan, const EngineSettings& settings,
                       const EngineHooks& hooks) {
    EngineResult result;
    if (!CopiesOverSources(plan).empty()) {
        result.end = RunEnd::Refused;
        return result;
    }
    // The count shown while the run works; each pass corrects it by its own listing.
    int expected[JobPasses.size()] = {};
    for (std::size_t i = 0; i < JobPasses.size(); ++i) {
        expected[i] = CountFiles(platform::ListFolder(plan.folder, JobPasses[i].pattern));
        result.total += expected[i];
    }
    if (hooks.totalKnown)
        hooks.totalKnown(result.total);

    platform::MakeFolder(plan.targetDir);  // an existing folder is simply used
    Poll(hooks);

    for (std::size_t p = 0; p < JobPasses.size(); ++p) {
        const JobPass& pass = JobPasses[p];
        // Copies written into the listed folder during this pass are not in this listing.
        const std::vector<platform::DirEntry> entries =
            platform::ListFolder(plan.folder, pass.pattern);
        const int files = CountFiles(entries);
        if (files != expected[p]) {
            result.total += files - expected[p];
            if (hooks.totalKnown)
                hooks.totalKnown(result.total);
        }
        for (std::size_t i = 0;; ++i) {
            if (Stop(hooks)) {
                result.end = RunEnd::Stopped;
                return result;
            }
            if (i == entries.size())
                break;
            const platform::DirEntry& entry = entries[i];
            if (entry.isDirectory)
                continue;
            const std::string source = plan.folder + entry.name;
            const std::string copy = CopyPath(plan, entry.name);
            if (hooks.entryStarted)
                hooks.entryStarted(copy);
            const PictureOutcome outcome =
                ProcessPicture(source, copy, pass.format, settings.options, hooks.poll);
            if (!outcome.loaded)
                continue;
            if (settings.firstOnly) {
                result.copy = copy;
                result.listed = 1;
                result.failedSaves = outcome.saved ? 0 : 1;
                return result;
            }
            ++result.listed;
            if (!outcome.saved)
                ++result.failedSaves;
            if (hooks.pictureDone) {
                hooks.pictureDone({source, copy, outcome.saved, outcome.width, outcome.height,
                                   result.listed, result.total});
            }
            Poll(hooks);
        }
    }
    return result;
}
