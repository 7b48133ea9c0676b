// Names as people see them: their characters, their letters without case, and the order in which
// file managers list them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The characters of UTF-8 bytes; each byte that is not part of a valid sequence counts as one
// U+FFFD, as it is shown.
std::u32string Utf8Characters(std::string_view bytes);

// Unicode's simple case folding of one character.
char32_t FoldCase(char32_t c);

// <0, 0, >0 as `a` is listed before, with or after `b` in the order file managers show names
// in: letter case ignored, a Latin letter with an accent beside its base letter ("Äpfel" between
// "apfel" and "Apfelsine", ß as ss), and a run of digits by its number ("Bild 2" before
// "Bild 10"). Names that tie there are ordered by their folded characters, then by their bytes,
// so only equal names compare equal and every listing has one order.
int CompareNamesAsListed(std::string_view a, std::string_view b);
// Sorts names into that order.
void SortNamesAsListed(std::vector<std::string>& names);

}  // namespace platform
