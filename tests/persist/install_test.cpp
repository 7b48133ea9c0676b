// "cmake --install" into a fresh prefix: program, icon and a menu entry that desktop-file-validate
// accepts, names the installed program, and claims no file types.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "persist/sendto.h"
#include "persist/sendto_text.h"
#include "test_support.h"

using namespace persist_test;

namespace {

// Joins the arguments, each passed through ShellQuote, into one shell command with stderr folded
// into stdout. It returns the exit status, or -1 when popen fails or the command did not end by
// exiting. The collected output is handed back only when `output` is non-null.
int RunQuiet(const std::vector<std::string>& argv, std::string* output = nullptr) {
    std::string command;
    for (const auto& a : argv)
        command += persist::ShellQuote(a) + " ";
    command += "2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    // fread returns 0 at end of stream or on error, which ends the loop.
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    const int status = pclose(pipe);
    if (output)
        *output = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(Install, ProgramIconAndMenuEntry) {
    TempHome home;
    // A prefix with characters the menu entry has to quote.
    const std::string prefix = home.root() + "/Pro gramme $x 100% \"q\" 'a' ü";
    std::string log;
    // The install log is attached to later failures, so a missing file can be traced to what cmake
    // printed.
    ASSERT_EQ(RunQuiet({PQ_CMAKE_COMMAND, "--install", PQ_BINARY_DIR, "--prefix", prefix}, &log), 0)
        << log;

    const std::string entry = prefix + "/share/applications/pixelquetscher.desktop";
    const std::string text = Slurp(entry);
    // "<missing>" is the text Slurp gives for a file it could not read.
    ASSERT_NE(text, "<missing>") << log;
    // The path is quoted twice: first by the Exec argument rules, then escaped as a key-file
    // value. %f passes a single file.
    EXPECT_NE(text.find("\nExec=" +
                        persist::DesktopValueEscape(
                            persist::DesktopExecQuote(prefix + "/bin/pixelquetscher")) +
                        " %f\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nIcon=pixelquetscher\n"), std::string::npos);
    EXPECT_EQ(text.find("MimeType"), std::string::npos) << text;
    // A missing validator counts as a failure, not a skip.
    if (RunQuiet({"sh", "-c", "command -v desktop-file-validate"}) != 0) {
        ADD_FAILURE() << "desktop-file-validate (package desktop-file-utils) is missing";
    } else {
        std::string complaints;
        EXPECT_EQ(RunQuiet({"desktop-file-validate", entry}, &complaints), 0) << complaints;
        // An exit code of 0 is not enough here: the validator must also print no hints.
        EXPECT_EQ(complaints, "");
    }

    struct stat st {};
    ASSERT_EQ(stat((prefix + "/bin/pixelquetscher").c_str(), &st), 0) << log;
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    const std::string png = Slurp(prefix + "/share/icons/hicolor/32x32/apps/pixelquetscher.png");
    // 8 signature bytes, then the chunk length, "IHDR", width and height at 4 bytes each make 24,
    // so substr(16, 8) stays in range.
    ASSERT_GE(png.size(), 24u) << log;
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // IHDR: width and height, big-endian, right after the chunk header.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x20\0\0\0\x20", 8));
    EXPECT_EQ(png, Slurp(PQ_ICON_FILE));

    // Every size of the theme's usual steps, each a PNG of its size, and the scalable one.
    for (const unsigned size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u}) {
        const std::string side = std::to_string(size);
        const std::string icon = Slurp(prefix + "/share/icons/hicolor/" + side + "x" + side +
                                       "/apps/pixelquetscher.png");
        ASSERT_GE(icon.size(), 24u) << side;
        EXPECT_EQ(icon.substr(0, 8), "\x89PNG\r\n\x1a\n") << side;
        // For example, 256 gives 0,0,1,0 and 48 gives 0,0,0,0x30. Width and height are equal,
        // hence be + be.
        const std::string be = {0, 0, static_cast<char>(size >> 8), static_cast<char>(size & 0xFF)};
        EXPECT_EQ(icon.substr(16, 8), be + be) << side;
    }
    const std::string svg = Slurp(prefix + "/share/icons/hicolor/scalable/apps/pixelquetscher.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("viewBox="), std::string::npos);
}
