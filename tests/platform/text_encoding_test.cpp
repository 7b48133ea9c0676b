// Windows-1252 to UTF-8: every range of the code page, and texts as an older Windows version
// stored them.
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.h"

namespace {

TEST(Windows1252, BytesBecomeTheirCharacters) {
    struct Case {
        const char* bytes;
        const char* utf8;
    } cases[] = {
        {"", ""},
        {"C:\\Bilder\\", "C:\\Bilder\\"},  // ASCII stays
        {"Gr\xFC\xDF"
         "e",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},  // ü ß: Latin-1 range
        {"\xC4\xD6\xDC\xE4\xF6\xFC", "\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC"},
        {"\xA0\xA9\xFF", "\xC2\xA0\xC2\xA9\xC3\xBF"},                          // first, ©, last
        {"\x80", "\xE2\x82\xAC"},                                              // €
        {"\x84\x93\x94", "\xE2\x80\x9E\xE2\x80\x9C\xE2\x80\x9D"},              // „ “ ”
        {"\x96\x97", "\xE2\x80\x93\xE2\x80\x94"},                              // – —
        {"\x8A\x9A\x8E\x9E\x9F", "\xC5\xA0\xC5\xA1\xC5\xBD\xC5\xBE\xC5\xB8"},  // Š š Ž ž Ÿ
        {"\x83\x88\x98", "\xC6\x92\xCB\x86\xCB\x9C"},                          // ƒ ˆ ˜
        {"\x99", "\xE2\x84\xA2"},                                              // ™
        // The unassigned bytes: the control character of the same number, as Windows maps them.
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::Windows1252ToUtf8(c.bytes), c.utf8) << "bytes: " << c.bytes;
}

TEST(Windows1252, EveryByteGivesValidUtf8OfItsOwn) {
    // No two bytes may give the same character, or two stored names would become one.
    std::string seen[256];
    for (int byte = 1; byte < 256; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        seen[byte] = platform::Windows1252ToUtf8(one);
        EXPECT_TRUE(platform::IsValidUtf8(seen[byte])) << "byte " << byte;
        if (byte < 0x80) {
            EXPECT_EQ(seen[byte], one) << "byte " << byte;
        } else if (byte >= 0xA0) {  // Latin-1: two bytes, the character of the same number
            EXPECT_EQ(seen[byte], std::string({static_cast<char>(0xC0 | (byte >> 6)),
                                               static_cast<char>(0x80 | (byte & 0x3F))}))
                << "byte " << byte;
        }
        for (int other = 1; other < byte; ++other)
            EXPECT_NE(seen[other], seen[byte]) << "bytes " << other << " and " << byte;
    }
    EXPECT_EQ(platform::Windows1252ToUtf8(std::string(1, '\0')), std::string(1, '\0'));
}

}  // namespace
