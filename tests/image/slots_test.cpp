// The picture slots as the resize job and the preview use them: load by content, scale, save,
// and what a failure leaves behind (an empty slot, an unchanged picture, no file).
// Linux only in part: the full-disk case mounts a tmpfs in a forked child (tests/support/tmpfs.h).
#include <thread>

#include "image/bmp.h"
#include "image/image.h"
#include "image/jpeg.h"
#include "image/png.h"
#include "image/scale.h"
#include "platform/files.h"
#include "tests/image/support.h"
#include "tests/support/picture_slots.h"
#include "tests/support/tmpfs.h"

using namespace imagetest;

namespace {

// Any format other than Bmp or Png is encoded as JPEG. A failed encode is recorded as a test
// failure, but whatever was written still comes back.
std::string Encoded(const Picture& p, PictureFormat format) {
    std::string out;
    const auto sink = image::StringSink(out);
    const bool ok = format == PictureFormat::Bmp   ? image::EncodeBmp(p, sink)
                    : format == PictureFormat::Png ? image::EncodePng(p, sink)
                                                   : image::EncodeJpeg(p, 8, sink);
    EXPECT_TRUE(ok);
    return out;
}

// Loads `p` into `slot` through a PNG file.
void Put(int slot, const Picture& p, const TempFolder& dir) {
    // The slot number in the name keeps the files of different slots apart.
    const std::string path = dir / ("put" + std::to_string(slot) + ".png");
    WriteFile(path, Encoded(p, PictureFormat::Png));
    // ASSERT_EQ in a void helper only leaves the helper; the calling test goes on.
    ASSERT_EQ(LoadPicture(slot, path), 1);
}

int FilesIn(const std::string& folder) {
    int n = 0;
    // The iterator does not descend into subfolders, and a subfolder counts as one entry.
    for (const auto& e : fs::directory_iterator(folder))
        n += e.exists() ? 1 : 0;
    return n;
}

}  // namespace

TEST(LoadPicture, TellsTheKindByContentNotByName) {
    TempFolder dir;
    const Picture p = NoisePicture(21, 13, 4);
    struct Case {
        const char* name;
        PictureFormat format;
    } cases[] = {{"png-named.jpg", PictureFormat::Png},
                 {"bmp-named.png", PictureFormat::Bmp},
                 {"jpeg-named.bmp", PictureFormat::Jpeg},
                 {"no-extension", PictureFormat::Png}};
    // Each name suggests a format other than its content, so a load that trusted the extension
    // would fail or decode wrongly.
    for (const Case& c : cases) {
        WriteFile(dir / c.name, Encoded(p, c.format));
        ASSERT_EQ(LoadPicture(ImageWork, dir / c.name), 1) << c.name;
        ASSERT_NE(SlotPicture(ImageWork), nullptr);
        EXPECT_EQ(SlotPicture(ImageWork)->width(), 21);
        EXPECT_EQ(SlotPicture(ImageWork)->height(), 13);
        const Picture* held = SlotPicture(ImageWork);
        ASSERT_NE(held, nullptr);
        // JPEG loses detail, so only its size is checked.
        if (c.format != PictureFormat::Jpeg) {
            EXPECT_EQ(MaxDifference(*held, p), 0) << c.name;
        }
    }
}

TEST(LoadPicture, FailureLeavesTheSlotEmpty) {
    TempFolder dir;
    std::string hugeBmp = Encoded(NoisePicture(2, 2, 1), PictureFormat::Bmp);
    // Width and height are little-endian 32-bit fields at offsets 18 and 22. In a 2x2 picture the
    // upper bytes are zero, so writing 0 and 1 turns each field into 0x00010000 = 65536.
    hugeBmp[18] = hugeBmp[22] = '\x00';
    hugeBmp[20] = hugeBmp[24] = '\x01';  // 65536 x 65536
    const std::string png = Encoded(NoisePicture(40, 40, 2), PictureFormat::Png);
    struct Case {
        const char* what;
        std::string bytes;  // not written when null-named
    } cases[] = {
        {"empty file", ""},
        {"text", "hello, this is no picture"},
        {"BM followed by junk", "BM" + std::string(60, 'x')},
        {"BMP announcing 2^32 pixels", hugeBmp},
        {"PNG cut in its header", png.substr(0, 30)},
        {"JPEG signature only", std::string("\xFF\xD8\xFF", 3)},
    };
    for (const Case& c : cases) {
        // The slot is filled before each bad load, so the check shows that a failure empties a
        // full slot.
        Put(ImageWork, NoisePicture(5, 5, 3), dir);
        WriteFile(dir / "bad", c.bytes);
        EXPECT_EQ(LoadPicture(ImageWork, dir / "bad"), 0) << c.what;
        EXPECT_EQ(SlotPicture(ImageWork), nullptr) << c.what;
    }
    Put(ImageWork, NoisePicture(5, 5, 3), dir);
    EXPECT_EQ(LoadPicture(ImageWork, dir / "missing.png"), 0);
    EXPECT_EQ(SlotPicture(ImageWork), nullptr);
    EXPECT_EQ(LoadPicture(ImageWork, dir.path().string()), 0) << "a folder";
    // The slot numbers -1 and 10 are refused whatever the file is.
    for (int slot : {-1, 10})
        EXPECT_EQ(LoadPicture(slot, dir / "put0.png"), 0) << "slot " << slot;
}

TEST(ScalePicture, ChangesOnlyWhatItCanMake) {
    TempFolder dir;
    const Picture p = NoisePicture(30, 20, 5);
    // An empty slot cannot be scaled.
    LoadPicture(ImagePreview, dir / "missing");
    EXPECT_EQ(ScalePicture(ImagePreview, 10, 10, 0), 0);

    Put(ImageWork, p, dir);
    // The pointer is kept to show that scaling to the same size keeps the very same picture
    // object.
    const Picture* before = SlotPicture(ImageWork);
    for (int mode : {0, 1}) {
        EXPECT_EQ(ScalePicture(ImageWork, 30, 20, mode), 1);
        EXPECT_EQ(SlotPicture(ImageWork), before) << "same size must not make a new picture";
        EXPECT_EQ(MaxDifference(*SlotPicture(ImageWork), p), 0);
    }
    struct Bad {
        int w, h;
    } bad[] = {{0, 10}, {10, 0}, {-5, 10}, {10, -1}, {INT32_MAX, INT32_MAX}, {20000, 20000}};
    // Each bad size fails in both modes and leaves the held picture as it was.
    for (const Bad& b : bad)
        for (int mode : {0, 1}) {
            EXPECT_EQ(ScalePicture(ImageWork, b.w, b.h, mode), 0) << b.w << "x" << b.h;
            ASSERT_NE(SlotPicture(ImageWork), nullptr);
            EXPECT_EQ(MaxDifference(*SlotPicture(ImageWork), p), 0) << "picture kept";
        }
    ASSERT_EQ(ScalePicture(ImageWork, 7, 9, 0), 1);
    EXPECT_EQ(SlotPicture(ImageWork)->width(), 7);
    EXPECT_EQ(SlotPicture(ImageWork)->height(), 9);
    // Mode 0 must match ScaleSmooth exactly and mode 1 must match ScaleRaw.
    EXPECT_EQ(MaxDifference(*SlotPicture(ImageWork), *image::ScaleSmooth(p, 7, 9)), 0);
    // The 30x20 original is loaded again, so the raw scale starts from p and not from the 7x9
    // result.
    Put(ImageWork, p, dir);
    ASSERT_EQ(ScalePicture(ImageWork, 61, 3, 1), 1);
    EXPECT_EQ(MaxDifference(*SlotPicture(ImageWork), *image::ScaleRaw(p, 61, 3)), 0);
}

TEST(SavePicture, WritesEachFormatReplacingAnOldFile) {
    TempFolder dir;
    const Picture p = NoisePicture(3, 2, 6);
    Put(ImageWork, p, dir);
    WriteFile(dir / "a.bmp", "old content that must go");
    ASSERT_EQ(SavePicture(ImageWork, dir / "a.bmp", PictureFormat::Bmp, 8), 1);
    // 78 bytes is a 54-byte header plus two rows of 3 * 3 = 9 bytes, each padded to 12.
    EXPECT_EQ(fs::file_size(dir / "a.bmp"), 78u);
    ASSERT_EQ(SavePicture(ImageWork, dir / "a.png", PictureFormat::Png, 8), 1);
    ASSERT_EQ(SavePicture(ImageWork, dir / "a.jpg", PictureFormat::Jpeg, 8), 1);
    for (const char* name : {"a.bmp", "a.png", "a.jpg"}) {
        const auto back = image::DecodePicture(AsBytes(ReadFile(dir / name)));
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(back->width(), 3);
        EXPECT_EQ(back->height(), 2);
        if (std::string(name) != "a.jpg") {
            EXPECT_EQ(MaxDifference(*back, p), 0) << name;
        }
    }
    EXPECT_EQ(ReadFile(dir / "a.jpg").substr(0, 2), "\xFF\xD8");
    // Four entries: the put file written by Put plus the three copies. A leftover temporary file
    // would raise the count.
    EXPECT_EQ(FilesIn(dir.path().string()), 4) << "no temporary file may stay behind";
}

TEST(SavePicture, FailuresLeaveNoFile) {
    TempFolder dir;
    // The failed load empties the preview slot, so the save has nothing to write.
    LoadPicture(ImagePreview, dir / "missing");
    EXPECT_EQ(SavePicture(ImagePreview, dir / "empty.bmp", PictureFormat::Bmp, 8), 0);
    EXPECT_FALSE(fs::exists(dir / "empty.bmp"));
    Put(ImageWork, NoisePicture(50, 50, 7), dir);
    EXPECT_EQ(SavePicture(ImageWork, "", PictureFormat::Png, 8), 0);
    // Missing parent folders are not created.
    EXPECT_EQ(SavePicture(ImageWork, dir / "no/such/x.png", PictureFormat::Png, 8), 0);
    EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST(SavePicture, ReadOnlyFolderAndFullDiskFailCleanly) {
    TempFolder dir;
    fs::create_directory(dir / "target");
    const std::string target = dir / "target";
    // A picture whose copies do not fit a 64 KiB file system in any format.
    Put(ImageWork, NoisePicture(300, 300, 8), dir);
    for (PictureFormat format : {PictureFormat::Bmp, PictureFormat::Jpeg, PictureFormat::Png}) {
        // The lambda returns 0 only if the save into the read-only mount fails and leaves the
        // folder empty.
        const int readOnly = testsupport::RunWithTmpfs(target, 1 << 20, true, nullptr, [&] {
            return SavePicture(ImageWork, target + "/x", format, 10) == 0 && FilesIn(target) == 0
                       ? 0
                       : 1;
        });
        // GTEST_SKIP here ends the whole test, not just this format.
        if (readOnly == testsupport::NoMounts)
            GTEST_SKIP() << "private tmpfs mounts are not possible here";
        EXPECT_EQ(readOnly, 0) << "read-only, format " << static_cast<int>(format);
        // The 64 KiB file system is pre-filled with an "old" file. The save must fail and leave
        // that file alone, with no second entry; codes 1 to 3 tell which check failed.
        const int full = testsupport::RunWithTmpfs(
            target, 64 * 1024, false, [&] { WriteFile(target + "/x", "old"); },
            [&] {
                if (SavePicture(ImageWork, target + "/x", format, 10) != 0)
                    return 1;
                if (ReadFile(target + "/x") != "old")
                    return 2;
                return FilesIn(target) == 1 ? 0 : 3;
            });
        EXPECT_EQ(full, 0) << "full disk, format " << static_cast<int>(format);
    }
}

TEST(Slots, HoldTheirOwnPicturesAcrossThreads) {
    TempFolder dir;
    const Picture a = NoisePicture(64, 48, 10);
    const Picture b = NoisePicture(40, 40, 11);
    WriteFile(dir / "a.png", Encoded(a, PictureFormat::Png));
    WriteFile(dir / "b.png", Encoded(b, PictureFormat::Png));
    const auto expectA = image::ScaleSmooth(a, 16, 12);
    const auto expectB = image::ScaleRaw(b, 10, 10);
    // A worker and the main thread work on their own slots at the same time.
    auto work = [&](int slot, const std::string& file, int w, int h, int mode, const Picture& want,
                    int* wrong) {
        // Each round reloads the file, which replaces the slot's picture, and then scales it. A
        // slot that another thread's picture leaked into would fail the comparison.
        for (int i = 0; i < 30; ++i) {
            if (LoadPicture(slot, file) != 1 || ScalePicture(slot, w, h, mode) != 1 ||
                MaxDifference(*SlotPicture(slot), want) != 0)
                ++*wrong;
        }
    };
    int wrongA = 0, wrongB = 0;
    // std::cref passes the expected picture by reference; std::thread would otherwise copy its
    // arguments.
    std::thread worker(work, ImageWork, dir / "a.png", 16, 12, 0, std::cref(*expectA), &wrongA);
    // The main thread works on the preview slot while the worker uses the work slot.
    work(ImagePreview, dir / "b.png", 10, 10, 1, *expectB, &wrongB);
    worker.join();
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
}

TEST(SavePicture, PaletteBmpIsCopiedWith24BitsPerPixel) {
    PQ_NEED_TESTDATA(data);
    TempFolder dir;
    ASSERT_EQ(LoadPicture(ImageWork, data + "/bmpsuite/pal8.bmp"), 1);
    ASSERT_EQ(SavePicture(ImageWork, dir / "copy.bmp", PictureFormat::Bmp, 8), 1);
    const std::string copy = ReadFile(dir / "copy.bmp");
    // 54 bytes is the 14-byte file header plus the 40-byte info header, which hold both fields
    // checked next.
    ASSERT_GE(copy.size(), 54u);
    // Offset 28 is the low byte of bits per pixel, and offset 46 is the low byte of the number of
    // colours used.
    EXPECT_EQ(static_cast<std::uint8_t>(copy[28]), 24);
    EXPECT_EQ(static_cast<std::uint8_t>(copy[46]), 0) << "no palette";
    const auto original = image::DecodeBmp(AsBytes(ReadFile(data + "/bmpsuite/pal8.bmp")));
    const auto back = image::DecodeBmp(AsBytes(copy));
    ASSERT_TRUE(original && back);
    // The 24-bit copy must decode to the same pixels as the palette original.
    EXPECT_EQ(MaxDifference(*back, *original), 0);
}
