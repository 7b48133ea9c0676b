// The settings record's exact bytes and the lenient reading rules: the same on every system.
#include "persist/settings_file.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>

#include "test_support.h"

using persist::SettingsRecord;
using persist_test::Bytes;
using namespace std::string_literals;

namespace {

// The seven texts and ten states of the example record; only the folder differs between callers,
// so each test can vary the first line and keep the rest.
SettingsRecord ExampleRecord(const std::string& folder) {
    SettingsRecord r;
    r.texts = {folder, "640", "480", "50", "50", "k-", "verkleinert"};
    r.states = {0, 1, 0, 0, 0, 0, 1, 1, 1, 8};
    return r;
}

}  // namespace

TEST(SettingsRecord, ExampleRecordIsByteExact) {
    // A ten-character folder path, like the classic example's, gives the same 57 bytes.
    const std::string bytes = persist::EncodeSettings(ExampleRecord("/d/Bilder/"));
    const std::string expected = std::string("/d/Bilder/\r\n640\r\n480\r\n50\r\n50\r\nk-\r\n") +
                                 "verkleinert\r\n" + Bytes({0, 1, 0, 0, 0, 0, 1, 1, 1, 8});
    // Counted: folder 10 + 2 line-end bytes, "640" and "480" 5 each, the two "50" 4 each, "k-" 4,
    // "verkleinert" 13, then 10 state bytes: 12+10+8+4+13+10 = 57.
    EXPECT_EQ(bytes.size(), 57u);
    EXPECT_EQ(bytes, expected);
    // A longer path and UTF-8 texts are stored as they are: length = texts + 24.
    SettingsRecord r = ExampleRecord("/home/jörg/Bilder 2024/");
    r.texts[5] = "klein-ä-";
    const std::string longer = persist::EncodeSettings(r);
    std::size_t texts = 0;
    for (const auto& t : r.texts)
        texts += t.size();
    // Each of the seven texts ends in a two-byte CR LF (14 bytes), followed by ten state bytes: 24
    // bytes besides the texts, with no length prefix or re-encoding.
    EXPECT_EQ(longer.size(), texts + 24);
    // The size+5 prefix takes the folder's own bytes, its CR LF and "640", so the first line ends
    // exactly where the folder text does.
    EXPECT_EQ(longer.substr(0, r.texts[0].size() + 5), r.texts[0] + "\r\n640");
}

TEST(SettingsRecord, StatesAreStoredAsLowByteAndReadBackSigned) {
    SettingsRecord r;
    // Values chosen to wrap: 256 and 300 exceed a byte, and -1, 128 and -128 test the sign.
    r.states = {-1, 255, 256, 127, 128, -128, 2, 300, 7, 10};
    const std::string bytes = persist::EncodeSettings(r);
    ASSERT_EQ(bytes.size(), 24u);
    // All texts empty leaves only seven CR LF pairs, so the states start at byte 14; 300 keeps
    // 300-256 = 44 = 0x2C.
    EXPECT_EQ(bytes.substr(14), Bytes({0xFF, 0xFF, 0x00, 0x7F, 0x80, 0x80, 2, 0x2C, 7, 10}));
    const auto back = persist::DecodeSettings(bytes);
    // Each byte reads back as a signed char: 0xFF gives -1 (from both -1 and 255), 0x80 gives -128
    // (from 128 and -128), and 256 gives 0.
    EXPECT_EQ(back.states, (std::array<int, 10>{-1, -1, 0, 127, -128, -128, 2, 44, 7, 10}));
}

TEST(SettingsRecord, TextThatCannotStandOnOneLineIsStoredEmpty) {
    // Folder names on Linux may hold a line break; stored as is it would shift every later field.
    SettingsRecord r = ExampleRecord("/d/Zeile\nUmbruch/");
    // An embedded NUL, a lone CR and the LF in the folder are all line ends to the reader, so each
    // of these texts must come back empty.
    r.texts[5] = std::string("a\0b", 3);
    r.texts[6] = "x\ry";
    const auto back = persist::DecodeSettings(persist::EncodeSettings(r));
    EXPECT_EQ(back.texts[0], "");
    EXPECT_EQ(back.texts[1], "640");
    EXPECT_EQ(back.texts[4], "50");
    EXPECT_EQ(back.texts[5], "");
    EXPECT_EQ(back.texts[6], "");
    // The states still line up, which shows each emptied text kept exactly one line.
    EXPECT_EQ(back.states, r.states);
}

// The reader ends a line at CR LF, LF, CR or a NUL byte; short input leaves the missing fields
// empty or zero. The "s" suffix keeps the NUL inside the string literal.
TEST(SettingsRecord, ReadingRules) {
    const std::array<std::string, 7> exampleTexts = {"/d/Bilder/", "640", "480",        "50",
                                                     "50",         "k-",  "verkleinert"};
    const std::array<int, 10> exampleStates = {0, 1, 0, 0, 0, 0, 1, 1, 1, 8};
    const std::string states = Bytes({0, 1, 0, 0, 0, 0, 1, 1, 1, 8});
    const std::array<std::string, 7> noTexts{};
    const std::array<int, 10> noStates{};
    struct Case {
        const char* what;
        std::string bytes;
        std::array<std::string, 7> texts;
        std::array<int, 10> states;
    } cases[] = {
        {"CR LF", "/d/Bilder/\r\n640\r\n480\r\n50\r\n50\r\nk-\r\nverkleinert\r\n" + states,
         exampleTexts, exampleStates},
        {"LF alone", "/d/Bilder/\n640\n480\n50\n50\nk-\nverkleinert\n" + states, exampleTexts,
         exampleStates},
        {"CR alone", "/d/Bilder/\r640\r480\r50\r50\rk-\rverkleinert\r" + states, exampleTexts,
         exampleStates},
        {"zero byte and mixed ends",
         "/d/Bilder/\0"s + "640\r\n480\n50\r50\0k-\nverkleinert\r\n"s + states, exampleTexts,
         exampleStates},
        {"empty file", "", noTexts, noStates},
        {"cut inside line 3", "/d/Bilder/\r\n640\r\n48", {"/d/Bilder/", "640", "48"}, noStates},
        {"cut after a CR", "/d/Bilder/\r", {"/d/Bilder/"}, noStates},
        {"four state bytes",
         "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\n" + Bytes({1, 0, 1, 1}),
         {"a", "b", "c", "d", "e", "f", "g"},
         {1, 0, 1, 1}},
        {"empty lines", "\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + states, noTexts, exampleStates},
        {"old longer record behind the new one",
         "/d/Bilder/\r\n640\r\n480\r\n50\r\n50\r\nk-\r\nverkleinert\r\n" + states +
             "ssel/\r\n1024\r\n768\r\n",
         exampleTexts, exampleStates},
    };
    // Each case prints its name on failure, since one loop checks them all.
    for (const auto& c : cases) {
        const auto r = persist::DecodeSettings(c.bytes);
        EXPECT_EQ(r.texts, c.texts) << c.what;
        EXPECT_EQ(r.states, c.states) << c.what;
    }
}
