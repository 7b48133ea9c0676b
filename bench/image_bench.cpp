// Times the picture engine on one 3840 x 2400 JPEG: load, scale to 800 x 600 in both modes and
// save as JPEG at quality step 8, through the slot procedures the resize job calls.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "image/codec.h"
#include "image/image.h"
#include "image/jpeg.h"
#include "image/scale.h"
#include "platform/files.h"
#include "tests/support/picture_slots.h"

namespace {

constexpr int Width = 3840;
constexpr int Height = 2400;
// An odd count of rounds makes the median index size/2 (7 of 15) the middle value of the sorted
// times.
constexpr int Rounds = 15;

// Wall and CPU time of one call. On a shared machine the CPU time of the calling thread is
// the steadier figure; the engine runs on that one thread.
struct Timing {
    // Both times are in milliseconds.
    double wall = 0;
    double cpu = 0;
};

double CpuNow() {
    timespec t{};
    // CLOCK_THREAD_CPUTIME_ID counts only the calling thread's CPU time. Seconds times 1e3 plus
    // nanoseconds over 1e6 gives milliseconds.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

Timing Measure(const std::function<void()>& f) {
    const double cpu = CpuNow();
    const auto start = std::chrono::steady_clock::now();
    f();
    Timing t;
    t.wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    t.cpu = CpuNow() - cpu;
    return t;
}

// A photo-like picture when no photograph is at hand: soft gradients, waves and fine grain.
Picture Synthetic() {
    Picture p = *Picture::Make(Width, Height);
    std::uint32_t seed = 12345;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            // A fixed linear congruential step from a fixed seed, so every run draws the same
            // grain.
            seed = seed * 1664525u + 1013904223u;
            // The top four bits give 0 to 15; minus 8 gives a grain of -8 to 7.
            const int grain = static_cast<int>(seed >> 28) - 8;
            std::uint8_t* px = p.row(y) + 3 * x;
            // `w` lies between -1 and 1, so channel 0 spans about 30 to 210 before the grain is
            // added. Channels 1 and 2 are horizontal and vertical ramps, with the grain subtracted
            // in channel 2.
            const double w = std::sin(x * 0.004) * std::cos(y * 0.006);
            px[0] = static_cast<std::uint8_t>(std::clamp(120 + 90 * w + grain, 0.0, 255.0));
            px[1] = static_cast<std::uint8_t>(std::clamp(255.0 * x / Width + grain, 0.0, 255.0));
            px[2] = static_cast<std::uint8_t>(std::clamp(255.0 * y / Height - grain, 0.0, 255.0));
        }
    return p;
}

// The test picture: a photograph scaled to 3840 x 2400 when one is given and loads, else the
// synthetic one; saved at libjpeg quality 90 as a camera would.
bool MakeInput(const char* photo, const std::string& path, std::string& described) {
    std::optional<Picture> source;
    if (photo) {
        // Any failure here, whether reading or decoding, leaves `source` empty and falls back to
        // the synthetic picture.
        if (const auto bytes = platform::ReadWholeFile(photo, image::MaxFileBytes())) {
            const auto decoded = image::DecodePicture(
                image::Bytes(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
            if (decoded)
                source = image::ScaleSmooth(*decoded, Width, Height);
        }
    }
    // The description is chosen before the fallback, while `source` still shows whether the
    // photograph loaded.
    described = source ? std::string("photograph ") + photo + ", scaled" : "synthetic picture";
    if (!source)
        source = Synthetic();
    return image::EncodeFile(*source, PictureFormat::Jpeg, 9, path);
}

struct Row {
    const char* what;
    std::vector<Timing> ms;
};

}  // namespace

int main(int argc, char** argv) {
    // mkdtemp replaces the XXXXXX in place inside `templ`. If it fails, the benchmark exits with
    // 1.
    std::string templ = (std::filesystem::temp_directory_path() / "pq-bench-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        return 1;
    const std::string dir = templ;
    const std::string input = dir + "/input.jpg";
    const std::string output = dir + "/output.jpg";
    std::string described;
    // An optional first argument names the photograph to use.
    if (!MakeInput(argc > 1 ? argv[1] : nullptr, input, described)) {
        std::fprintf(stderr, "could not write the test picture\n");
        return 1;
    }
    std::printf("input: %s, %d x %d, %lld bytes\n", described.c_str(), Width, Height,
                static_cast<long long>(platform::FileSize(input)));

    Row load{"load (LoadPicture, full decode)", {}};
    Row smooth{"scale smooth to 800 x 600 (mode 0)", {}};
    Row raw{"scale raw to 800 x 600 (mode 1)", {}};
    Row save{"save JPEG step 8 (800 x 600)", {}};
    Row hinted{"load at reduced DCT scale + smooth to 800 x 600", {}};
    Row streamed{"read + reduced decode streamed into the average (DecodeShrunk)", {}};
    bool ok = true;
    // Each round loads, scales smooth and saves the 800 x 600 result in ImageWork. The picture is
    // then reloaded outside any timing, so raw mode also starts from the full 3840 x 2400 picture.
    for (int round = 0; round < Rounds; ++round) {
        load.ms.push_back(Measure([&] { ok &= LoadPicture(ImageWork, input) == 1; }));
        smooth.ms.push_back(Measure([&] { ok &= ScalePicture(ImageWork, 800, 600, 0) == 1; }));
        save.ms.push_back(
            Measure([&] { ok &= SavePicture(ImageWork, output, PictureFormat::Jpeg, 8) == 1; }));
        ok &= LoadPicture(ImageWork, input) == 1;
        raw.ms.push_back(Measure([&] { ok &= ScalePicture(ImageWork, 800, 600, 1) == 1; }));
        // Reading and decoding are timed together. The 800 x 600 target in DecodeOptions is handed
        // to the JPEG decoder before the smooth scale.
        hinted.ms.push_back(Measure([&] {
            const auto bytes = platform::ReadWholeFile(input, image::MaxFileBytes());
            image::DecodeOptions o;
            o.targetWidth = 800;
            o.targetHeight = 600;
            const auto pic = image::DecodeJpeg(
                image::Bytes(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()),
                o);
            ok &= pic && image::ScaleSmooth(*pic, 800, 600).has_value();
        }));
        streamed.ms.push_back(Measure([&] {
            const auto bytes = platform::ReadWholeFile(input, image::MaxFileBytes());
            ok &= image::DecodeShrunk(
                      image::Bytes(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                   bytes->size()),
                      800, 600)
                      .has_value();
        }));
    }
    // Setting PQ_BENCH_KEEP keeps the temporary folder and its test picture.
    if (!getenv("PQ_BENCH_KEEP"))
        std::filesystem::remove_all(dir);
    else
        std::printf("kept %s\n", input.c_str());
    // Failures are collected across all rounds; any failure discards the timings and exits with 1.
    if (!ok) {
        std::fprintf(stderr, "an operation failed\n");
        return 1;
    }
    std::printf("%d rounds, milliseconds\n\n", Rounds);
    std::printf(
        "| step | wall median | wall min | CPU median | CPU min |\n|---|---:|---:|---:|---:|\n");
    // For each row, the median is the sorted middle element and the minimum is the first.
    for (Row* r : {&load, &smooth, &raw, &save, &hinted, &streamed}) {
        std::vector<double> wall, cpu;
        for (const Timing& t : r->ms) {
            wall.push_back(t.wall);
            cpu.push_back(t.cpu);
        }
        std::sort(wall.begin(), wall.end());
        std::sort(cpu.begin(), cpu.end());
        std::printf("| %s | %.1f | %.1f | %.1f | %.1f |\n", r->what, wall[wall.size() / 2],
                    wall.front(), cpu[cpu.size() / 2], cpu.front());
    }
    return 0;
}
