// pixelquetscher-batch in a console window of its own: every letter of its help and of German
// names shows, whatever code page the console is set to, and its progress line leaves no escape
// sequence behind (the console's own characters are read back from its screen).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/batch_args.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "tests/job/job_fixtures.h"
#include "tests/support/win32/wide.h"

using namespace jobtest;

namespace {

constexpr SHORT ScreenWidth = 200;
constexpr SHORT ScreenHeight = 300;

// A console of this test's own, with a screen wider than any line the program writes.
class ConsoleScreen {
  public:
    ConsoleScreen() {
        FreeConsole();
        if (!AllocConsole())
            return;
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        screen_ =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
        if (screen_ == INVALID_HANDLE_VALUE)
            return;
        SetConsoleScreenBufferSize(screen_, {ScreenWidth, ScreenHeight});
        ready_ = true;
    }
    ~ConsoleScreen() {
        if (screen_ != INVALID_HANDLE_VALUE)
            CloseHandle(screen_);
        FreeConsole();
    }
    bool ready() const { return ready_; }

    // Runs the program on this console (standard output and error both), with an empty screen.
    int Run(const std::vector<std::string>& args) {
        DWORD written = 0;
        FillConsoleOutputCharacterW(screen_, L' ', ScreenWidth * ScreenHeight, {0, 0}, &written);
        SetConsoleCursorPosition(screen_, {0, 0});
        std::wstring line = L"\"" + testsupport::Wide(PQ_BATCH_PROGRAM) + L"\"";
        for (const std::string& arg : args)
            line += L" \"" + testsupport::Wide(arg) + L"\"";
        STARTUPINFOW start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = INVALID_HANDLE_VALUE;
        start.hStdOutput = screen_;
        start.hStdError = screen_;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                            &start, &process))
            return -1;
        WaitForSingleObject(process.hProcess, 60000);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return static_cast<int>(code);
    }

    // The screen's lines as UTF-8, without the blanks at their ends, up to the last written one.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (SHORT y = 0; y < ScreenHeight; ++y) {
            std::wstring row(ScreenWidth, L' ');
            DWORD read = 0;
            ReadConsoleOutputCharacterW(screen_, row.data(), ScreenWidth, {0, y}, &read);
            row.resize(read);
            while (!row.empty() && row.back() == L' ')
                row.pop_back();
            lines.push_back(Narrow(row));
        }
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
        return lines;
    }

  private:
    static std::string Narrow(const std::wstring& wide) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                          nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(n), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                            nullptr, nullptr);
        return utf8;
    }

    HANDLE screen_ = INVALID_HANDLE_VALUE;
    bool ready_ = false;
};

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

bool Shows(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

TEST(BatchConsole, EveryLetterShowsWhateverTheCodePage) {
    ConsoleScreen console;
    if (!console.ready())
        GTEST_SKIP() << "no console can be made here";
    // Made through platform/, which takes the names as UTF-8 whatever the code page.
    TempFolder dir;
    const std::string folder = platform::JoinPath(dir.path().string(), "Übergrößen für Jürgen");
    ASSERT_TRUE(platform::MakeFolder(folder));
    ASSERT_TRUE(image::EncodeFile(GradientPicture(64, 48), PictureFormat::Jpeg, 8,
                                  platform::JoinPath(folder, "Straße.jpg")));
    ASSERT_TRUE(platform::WriteFileAtomically(platform::JoinPath(folder, "kaputtes Bild ß ÄÖÜ.jpg"),
                                              "kein Bild"));

    for (const UINT codePage : {437u, 850u, 65001u}) {
        SetConsoleOutputCP(codePage);
        ASSERT_EQ(console.Run({"--help"}), 0) << codePage;
        EXPECT_EQ(console.Lines(), LinesOf(BatchUsage())) << codePage;

        EXPECT_EQ(console.Run({folder}), 1) << codePage;
        const std::vector<std::string> lines = console.Lines();
        EXPECT_TRUE(
            Shows(lines, "nicht gelesen (kein Bild): " + folder + "\\kaputtes Bild ß ÄÖÜ.jpg"))
            << codePage;
        EXPECT_TRUE(Shows(lines, folder + "\\verkleinert\\")) << codePage;
        EXPECT_TRUE(Shows(lines, "1 nicht gelesen")) << codePage;
        // The progress line is rewritten in place: no escape sequence shows as text.
        EXPECT_FALSE(Shows(lines, "[K")) << codePage;
        EXPECT_FALSE(Shows(lines, "\x1b")) << codePage;
    }
}
