// The folder tree has always compared names as Qt does; the core's own case folding and order
// must agree with Qt's for every character, so that no tree sorts or matches differently.
#include "ui/folder_tree.h"

#include <gtest/gtest.h>

#include <QChar>
#include <QString>

#include <string>
#include <vector>

namespace {

// Walks every Unicode code point, collecting each one whose folding differs, so a failure reports
// how many differ.
TEST(CaseFoldAgainstQt, EveryCharacterFoldsAsQtFoldsIt) {
    std::vector<char32_t> differ;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // The surrogate range is skipped: those code points are not characters of their own.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        if (ui::folders::FoldCase(c) != QChar::toCaseFolded(c))
            differ.push_back(c);
    }
    // Google Test streams the message only when the expectation fails, so differ.front() is read
    // only from a non-empty vector.
    EXPECT_TRUE(differ.empty()) << differ.size() << " characters differ, the first U+" << std::hex
                                << static_cast<unsigned long>(differ.front());
}

TEST(CaseFoldAgainstQt, NamesCompareAsQtComparesThemWithoutCase) {
    // Pairs that differ only in case, letters outside ASCII, multi-byte sequences, the empty
    // string and a name that is a prefix of another.
    const std::vector<std::string> names = {"apfel",
                                            "Äpfel",
                                            "ÄPFEL",
                                            "zebra",
                                            "Zebra",
                                            "_",
                                            "10",
                                            "straße",
                                            "STRASSE",
                                            "Ωmega",
                                            "ωMEGA",
                                            "Дом",
                                            "дом",
                                            "\xf0\x9f\x93\xb7",
                                            "\xee\x80\x80",
                                            "\xed\x9f\xbf",
                                            "\xf0\x90\x90\x80",
                                            "\xf0\x90\x90\xa8",
                                            "k",
                                            "\xe2\x84\xaa",
                                            "",
                                            "a",
                                            "ab"};
    // Every ordered pair, each name against itself included, so both orders of each comparison are
    // checked.
    for (const std::string& a : names) {
        for (const std::string& b : names) {
            SCOPED_TRACE(a + " / " + b);
            const int qt = QString::compare(QString::fromStdString(a), QString::fromStdString(b),
                                            Qt::CaseInsensitive);
            const int ours = ui::folders::CompareWithoutCase(a, b);
            // Only signs are compared; the two functions need not return the same magnitude.
            EXPECT_EQ(qt < 0, ours < 0);
            EXPECT_EQ(qt == 0, ours == 0);
        }
    }
}

}  // namespace
