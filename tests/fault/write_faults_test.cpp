// Faults while the copies are written, through the real pixelquetscher-batch program: a
// read-only folder, a full disk, and the program killed in the middle of a run (a target folder
// that cannot be made: tests/job/cli_test.cpp, on every system). Afterwards every file under a
// final name is a whole picture, no source has changed, and the program's exit code and last line
// count the pictures it did not write. Linux only: it forks, kills, makes FIFOs and mounts a tmpfs
// (tests/support/tmpfs.h).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/fault/fault_support.h"
#include "tests/support/tmpfs.h"

using namespace faulttest;

namespace {

struct Ran {
    int code = -1;
    std::string out;
    std::string err;
};

// Starts the program with `args`; its output goes to files in `io`. Returns its pid.
pid_t StartBatch(const std::vector<std::string>& args, const fs::path& io, int stdoutFd = -1) {
    const std::string out = (io / "out").string();
    const std::string err = (io / "err").string();
    const pid_t pid = fork();
    if (pid == 0) {
        const int o =
            stdoutFd >= 0 ? stdoutFd : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
            _exit(126);
        std::vector<char*> argv{const_cast<char*>(PQ_BATCH_PROGRAM)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(PQ_BATCH_PROGRAM, argv.data());
        _exit(127);
    }
    return pid;
}

Ran RunBatch(const std::vector<std::string>& args, const fs::path& io) {
    const pid_t pid = StartBatch(args, io);
    int status = 0;
    Ran ran;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        ran.code = WEXITSTATUS(status);
    ran.out = ReadFile(io / "out");
    ran.err = ReadFile(io / "err");
    return ran;
}

// Three pictures of the three formats, their checksums noted.
void MakeSources(const fs::path& folder, Checksums& sums) {
    const struct {
        const char* name;
        PictureFormat format;
        int width;
        int height;
    } sources[] = {
        {"a.jpg", PictureFormat::Jpeg, 320, 240},
        {"b.png", PictureFormat::Png, 200, 160},
        {"c.bmp", PictureFormat::Bmp, 300, 200},
    };
    unsigned seed = 1;
    for (const auto& s : sources) {
        const std::string path = (folder / s.name).string();
        if (!image::EncodeFile(testsupport::NoisePicture(s.width, s.height, seed++), s.format, 8,
                               path))
            throw std::runtime_error("cannot write " + path);
        sums[path] = Checksum(path);
    }
}

std::string NotWrittenLine(int count) {
    return std::to_string(count) + " nicht gespeichert, 0 nicht gelesen.";
}

// The one line of a run that ends before any picture because its target folder takes no file.
std::string NoTargetLine(const std::string& reason) {
    return " kann nichts gespeichert werden (" + reason + "). Es wurde kein Bild verkleinert.\n";
}

}  // namespace

TEST(WriteFaults, ReadOnlyFolderEndsTheRunAtOnceWithTheReason) {
    TempFolder mountPoint, io;
    Checksums sums;
    const int rc = testsupport::RunWithTmpfs(
        mountPoint.path(), 8 << 20, /*readOnly=*/true,
        [&] { MakeSources(mountPoint.path(), sums); },
        [&] {
            const Ran ran = RunBatch({mountPoint.path().string()}, io.path());
            int copies = -1;
            const std::string problems = Problems(sums, mountPoint.path() / "verkleinert", &copies);
            WriteFile(io.path() / "report",
                      "exit " + std::to_string(ran.code) + "\n" + ran.err + problems);
            const std::string expected = "pixelquetscher-batch: Im Zielverzeichnis " +
                                         mountPoint.folder() + "verkleinert/" +
                                         NoTargetLine("schreibgeschützt");
            return ran.code == 1 && ran.err == expected && ran.out.empty() && problems.empty() &&
                           copies == 0
                       ? 0
                       : 1;
        });
    if (rc == testsupport::NoMounts)
        GTEST_SKIP() << "no private tmpfs mounts here (needs root and mount namespaces)";
    EXPECT_EQ(rc, 0) << ReadFile(io.path() / "report");
}

// The copies are enlarged to 640 x 480 (BMP: 900 KiB each): the file system has room for the
// sources and about one copy.
TEST(WriteFaults, FullDiskLeavesOnlyWholeCopiesAndCountsTheRest) {
    TempFolder mountPoint, io;
    Checksums sums;
    const int rc = testsupport::RunWithTmpfs(
        mountPoint.path(), 1600 << 10, /*readOnly=*/false,
        [&] {
            for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"}) {
                const std::string path = (mountPoint.path() / name).string();
                image::EncodeFile(
                    testsupport::NoisePicture(160, 120, static_cast<unsigned>(sums.size() + 7)),
                    PictureFormat::Bmp, 8, path);
                sums[path] = Checksum(path);
            }
        },
        [&] {
            if (sums.size() != 4)
                return 2;
            const Ran ran = RunBatch({mountPoint.path().string()}, io.path());
            int copies = -1;
            const std::string problems = Problems(sums, mountPoint.path() / "verkleinert", &copies);
            WriteFile(io.path() / "report", "exit " + std::to_string(ran.code) + ", " +
                                                std::to_string(copies) + " copies\n" + ran.err +
                                                problems);
            // Each copy that did not fit says so, with the reason.
            std::size_t full = 0;
            for (std::size_t at = 0; (at = ran.err.find("nicht gespeichert (Datenträger voll): ",
                                                        at)) != std::string::npos;
                 ++at)
                ++full;
            return ran.code == 1 && copies < 4 &&
                           ran.err.find(NotWrittenLine(4 - copies)) != std::string::npos &&
                           full == static_cast<std::size_t>(4 - copies) && problems.empty()
                       ? 0
                       : 1;
        });
    if (rc == testsupport::NoMounts)
        GTEST_SKIP() << "no private tmpfs mounts here (needs root and mount namespaces)";
    EXPECT_EQ(rc, 0) << ReadFile(io.path() / "report");
    std::printf("%s", ReadFile(io.path() / "report").c_str());
}

// SIGKILL gives the program no chance to tidy up: what it leaves must still be whole pictures,
// and a second run must finish the job.
TEST(WriteFaults, KilledInTheMiddleLeavesOnlyWholeCopies) {
    TempFolder dir, io;
    Checksums sums;
    constexpr int Pictures = 16;
    for (int i = 0; i < Pictures; ++i) {
        // Half JPEG, half PNG: the JPEG pass runs first, so the kill falls among JPEG copies.
        const bool jpeg = i % 2 == 1;
        std::string name = std::to_string(100 + i);
        name.insert(0, 1, 'p');
        name += jpeg ? ".jpg" : ".png";
        const std::string path = (dir.path() / name).string();
        ASSERT_TRUE(image::EncodeFile(testsupport::NoisePicture(400, 300, static_cast<unsigned>(i)),
                                      jpeg ? PictureFormat::Jpeg : PictureFormat::Png, 8, path));
        sums[path] = Checksum(path);
    }
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t pid = StartBatch({"--jobs", "2", dir.path().string()}, io.path(), pipeFds[1]);
    ::close(pipeFds[1]);
    ASSERT_GT(pid, 0);
    // Each finished picture prints one line; kill once three have.
    int lines = 0;
    char c = 0;
    while (lines < 3 && ::read(pipeFds[0], &c, 1) == 1)
        lines += c == '\n';
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ::close(pipeFds[0]);
    ASSERT_EQ(lines, 3) << "the program ended before it could be killed: "
                        << ReadFile(io.path() / "err");
    ASSERT_TRUE(WIFSIGNALED(status));

    int copies = -1;
    EXPECT_EQ(Problems(sums, dir.path() / "verkleinert", &copies), "");
    EXPECT_GE(copies, 3);
    EXPECT_LT(copies, Pictures) << "the run was not cut in the middle";

    const Ran again = RunBatch({dir.path().string()}, io.path());
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(Problems(sums, dir.path() / "verkleinert", &copies), "");
    EXPECT_EQ(copies, Pictures);
}

// Names that match the patterns but are no plain files: a FIFO without a writer would block the
// read for ever, a device would never end. Each is passed over as a file that does not load.
TEST(HostileFolder, FifoAndDevicesNamedLikePicturesAreSkippedWithoutHanging) {
    TempFolder dir, io;
    Checksums sums;
    MakeSources(dir.path(), sums);
    ASSERT_EQ(mkfifo((dir.path() / "fifo.jpg").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.path() / "zero.png");
    fs::create_symlink("/dev/urandom", dir.path() / "random.bmp");
    const pid_t pid = StartBatch({"--jobs", "1", dir.path().string()}, io.path());
    ASSERT_GT(pid, 0);
    int status = 0;
    bool ended = false;
    for (int waited = 0; waited < 1200 && !ended; ++waited) {  // up to two minutes
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended)
            usleep(100 * 1000);
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the run hung";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string err = ReadFile(io.path() / "err");
    EXPECT_NE(err.find("0 nicht gespeichert, 3 nicht gelesen."), std::string::npos) << err;
    int copies = -1;
    EXPECT_EQ(Problems(sums, dir.path() / "verkleinert", &copies), "");
    EXPECT_EQ(copies, 3);
}
