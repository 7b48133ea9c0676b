// The order in which names are listed: as file managers show them, not as their bytes sort.
#include "platform/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

int Sign(int value) {
    return (value > 0) - (value < 0);
}

}  // namespace

TEST(NamesAsListed, CaseAccentsAndNumbersAsPeopleReadThem) {
    struct Case {
        const char* a;
        const char* b;
        int order;  // -1: a before b
    } cases[] = {
        {"halb.jpg", "Wood.jpg", -1},       // letter case does not count
        {"Bild 2.jpg", "Bild 10.jpg", -1},  // a number by its value
        {"Bild 9.jpg", "bild 10.jpg", -1},
        {"IMG_0099.jpg", "IMG_100.jpg", -1},
        {"2.jpg", "10.jpg", -1},
        {"a1b2.jpg", "a1b10.jpg", -1},
        // A number longer than any integer type still compares by value.
        {"99999999999999999999999.jpg", "100000000000000000000000.jpg", -1},
        {"Äpfel.jpg", "Birne.jpg", -1},  // an umlaut beside its base letter
        {"apfel.jpg", "Äpfel.jpg", -1},  // and after it when nothing else differs
        {"Äpfel.jpg", "Apfelsine.jpg", -1},
        {"Straße.jpg", "Strasse2.jpg", -1},  // ß as ss
        {"Zebra.jpg", "Été.jpg", 1},
        // Names that read alike keep one order: by their bytes.
        {"A.jpg", "a.jpg", -1},
        {"Bild 02.jpg", "Bild 2.jpg", -1},
        {"a.jpg", "a.jpg", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(platform::CompareNamesAsListed(c.a, c.b)), c.order) << c.a << " / " << c.b;
        EXPECT_EQ(Sign(platform::CompareNamesAsListed(c.b, c.a)), -c.order) << c.b << " / " << c.a;
    }
}

TEST(NamesAsListed, SortingGivesOneOrderWhateverTheStart) {
    const std::vector<std::string> expected = {"Bild 1.jpg", "Bild 2.jpg", "bild 3.jpg",
                                               "Bild 10.jpg", "Bild 11.jpg", "halb.jpg",
                                               "IMG_7.JPG", "IMG_70.jpg", "Wood.jpg", "Zoo.jpg",
                                               // Bytes that are not UTF-8 show as U+FFFD, after
                                               // every letter, and still sort consistently.
                                               "\xff.jpg", "\xff\xfe.jpg"};
    std::vector<std::string> names = expected;
    std::mt19937 shuffle(7);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(names.begin(), names.end(), shuffle);
        platform::SortNamesAsListed(names);
        ASSERT_EQ(names, expected) << "round " << round;
    }
}
