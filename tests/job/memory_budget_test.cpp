// The run's memory budget: reservations that wait, refuse and are given back, in turn; and the
// engine holding every picture to it, whatever becomes of the picture.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "job/engine.h"
#include "job/memory_budget.h"
#include "platform/system.h"
#include "tests/job/job_fixtures.h"

using namespace jobtest;

namespace {

// Waits until some thread waits in the budget's queue (a free zero is refused only then) or
// `passed` holds; false when neither came within the time.
bool UntilSomeoneWaits(MemoryBudget& budget, const std::atomic<bool>& passed) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (budget.TryAcquire(0) && !passed) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Gives a thread that is to block the time to get as far as its wait, where nothing shows that it
// has: a slower thread makes the checks after it prove nothing, never fail.
void Settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace

TEST(MemoryBudget, ReservationsAreCountedAndGivenBackWhateverEndsThem) {
    MemoryBudget budget(100);
    EXPECT_EQ(budget.total(), 100u);
    {
        auto a = budget.Acquire(60);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->bytes(), 60u);
        EXPECT_EQ(budget.reserved(), 60u);
        MemoryBudget::Reservation moved = std::move(*a);
        EXPECT_EQ(a->bytes(), 0u) << "a moved reservation still counts";
        EXPECT_EQ(budget.reserved(), 60u);
        auto b = budget.TryAcquire(40);
        ASSERT_TRUE(b);
        EXPECT_EQ(budget.reserved(), 100u);
        EXPECT_FALSE(budget.TryAcquire(1)) << "beyond the budget";
        b->Release();
        b->Release();  // a second release gives nothing back twice
        EXPECT_EQ(budget.reserved(), 60u);
        moved = MemoryBudget::Reservation();  // replaced: the old bytes go back
        EXPECT_EQ(budget.reserved(), 0u);
        auto c = budget.Acquire(30);
        ASSERT_TRUE(c);
    }  // destroyed with its bytes
    EXPECT_EQ(budget.reserved(), 0u);
}

TEST(MemoryBudget, MoreThanTheWholeBudgetIsRefusedAtOnceEvenWhileOthersHoldSome) {
    MemoryBudget budget(100);
    auto held = budget.Acquire(90);
    ASSERT_TRUE(held);
    // A wait would never end: refused without waiting, nothing taken.
    EXPECT_FALSE(budget.Acquire(101));
    EXPECT_EQ(budget.reserved(), 90u);
    EXPECT_TRUE(budget.Acquire(0));
    held.reset();
    EXPECT_TRUE(budget.Acquire(100)) << "the whole budget at once is not too much";
}

TEST(MemoryBudget, AThreadThatDoesNotFitWaitsUntilAnotherGivesBack) {
    MemoryBudget budget(100);
    auto held = budget.Acquire(80);
    ASSERT_TRUE(held);
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        auto mine = budget.Acquire(30);
        got = mine.has_value();
    });
    // Either it waits in the queue now, or it wrongly went through.
    EXPECT_TRUE(UntilSomeoneWaits(budget, got));
    EXPECT_FALSE(got) << "took 30 while only 20 were free";
    held.reset();
    waiter.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(budget.reserved(), 0u);
}

TEST(MemoryBudget, ALargeWaiterIsNotPassedOverBySmallerOnesThatWouldFit) {
    MemoryBudget budget(100);
    auto held = budget.Acquire(60);
    ASSERT_TRUE(held);
    std::atomic<int> order{0};
    std::atomic<int> largeTurn{0};
    std::atomic<int> smallTurn{0};
    std::thread large([&] {
        auto mine = budget.Acquire(70);
        largeTurn = ++order;
    });
    // A free zero is refused only while somebody waits: the large one has asked.
    while (budget.TryAcquire(0))
        std::this_thread::yield();
    std::thread small([&] {
        // Fits beside the 60 now, but not beside the large one's 70: taken in its turn, it can
        // only come once the large one has counted itself and given back.
        auto mine = budget.Acquire(40);
        smallTurn = ++order;
    });
    // The small one's wait shows nowhere (the large one's refuses the free zero already): when it
    // has not asked within this time, the order below holds by itself.
    Settle();
    EXPECT_EQ(order, 0) << "the small one went before the large one that asked first";
    EXPECT_FALSE(budget.TryAcquire(10)) << "TryAcquire jumped the queue";
    held.reset();
    large.join();
    small.join();
    EXPECT_EQ(largeTurn, 1);
    EXPECT_EQ(smallTurn, 2);
}

TEST(MemoryBudget, DefaultIsAQuarterOfTheMemoryAtMostTwoGibibytes) {
    const std::uint64_t quarter = platform::PhysicalMemoryBytes() / 4;
    ASSERT_GT(quarter, 0u) << "the system tells no memory";
    EXPECT_EQ(DefaultMemoryBudget(), std::min<std::uint64_t>(quarter, std::uint64_t{2} << 30));
    EXPECT_GT(DefaultMemoryBudget(), 0u);
    EXPECT_EQ(MemoryBudget(0).total(), DefaultMemoryBudget());
}

// The engine: each picture's working memory is reserved before it is decoded and given back
// afterwards; what alone exceeds the budget is too large, the rest is written, with one thread
// or several waiting for each other.
TEST(MemoryBudgetRun, PicturesBeyondTheBudgetAreTooLargeAndTheOthersAreWrittenInTurn) {
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        TempFolder dir;
        const std::string folder = dir.path().string() + "/";
        // Decoded whole (BMP): 3 bytes a pixel. 2000 x 1500 is 9 MB; 300 x 200 well under 1.
        WritePicture(dir.path() / "big.bmp", PictureFormat::Bmp, 2000, 1500);
        for (int i = 0; i < 6; ++i) {
            std::string name = std::to_string(i);  // appended piecewise: GCC 12 warns otherwise
            name.append(".bmp");
            WritePicture(dir.path() / name, PictureFormat::Bmp, 300, 200);
        }
        EngineSettings settings;
        settings.options.targetWidth = 64;
        settings.options.targetHeight = 48;
        settings.threads = threads;
        settings.memoryBytes = 4u << 20;  // room for a few small ones at once, never the big one
        std::vector<std::string> written;
        std::vector<std::pair<std::string, image::LoadOutcome>> notLoaded;
        EngineHooks hooks;
        hooks.fileDone = [&](const FileReport& r) {
            const std::string name = std::filesystem::path(r.source).filename().string();
            if (r.fate == FileFate::Written)
                written.push_back(name);
            else if (r.fate == FileFate::NotLoaded)
                notLoaded.emplace_back(name, r.load);
        };
        const EngineResult result = RunEngine({folder, folder + "out", "k-"}, settings, hooks);
        EXPECT_EQ(result.end, RunEnd::Finished);
        EXPECT_EQ(written.size(), 6u);
        ASSERT_EQ(notLoaded.size(), 1u);
        EXPECT_EQ(notLoaded[0].first, "big.bmp");
        EXPECT_EQ(notLoaded[0].second, image::LoadOutcome::TooLarge);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "out" / "k-big.bmp"));

        // With room for it, the same picture is written.
        settings.memoryBytes = 64u << 20;
        notLoaded.clear();
        written.clear();
        RunEngine({folder, folder + "out2", "k-"}, settings, hooks);
        EXPECT_TRUE(notLoaded.empty());
        EXPECT_EQ(written.size(), 7u);
    }
}

TEST(MemoryBudgetRun, EveryOutcomeGivesItsReservationBack) {
    TempFolder dir;
    WritePicture(dir.path() / "good.png", PictureFormat::Png, 400, 300);
    WritePicture(dir.path() / "big.png", PictureFormat::Png, 3000, 2000);
    std::string damaged = ReadFile(dir.path() / "good.png");
    damaged[damaged.size() / 2] ^= 0x55;  // inside the pixel data: their checksum fails
    testsupport::WriteFile(dir.path() / "bad.png", damaged);
    testsupport::WriteFile(dir.path() / "empty.png", "");
    ResizeOptions options;
    options.targetWidth = 640;
    options.targetHeight = 480;
    options.scaleMode = image::ScaleMode::Raw;  // nearest pixel: every picture is decoded whole
    MemoryBudget budget(8u << 20);
    const struct {
        const char* name;
        bool loaded;
        image::LoadOutcome why;
    } cases[] = {
        {"good.png", true, image::LoadOutcome::Loaded},
        {"big.png", false, image::LoadOutcome::TooLarge},
        {"bad.png", false, image::LoadOutcome::Damaged},
        {"empty.png", false, image::LoadOutcome::NotPicture},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureOutcome outcome =
            ProcessPicture((dir.path() / c.name).string(), (dir.path() / "copy.png").string(),
                           PictureFormat::Png, options, budget);
        EXPECT_EQ(outcome.loaded(), c.loaded);
        EXPECT_EQ(outcome.load, c.why);
        EXPECT_EQ(budget.reserved(), 0u);
    }
}
