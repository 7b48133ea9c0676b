// Names as people see them: decoded, folded, and compared as file managers list them.
#include "platform/names.h"

#include <algorithm>
#include <numeric>

#include "platform/utf8.h"

namespace platform {

namespace {

// The base letters of U+00C0 to U+017F, one character each: a letter is itself, '.' has none (×,
// ÷), and a capital stands for two letters (A: ae, J: ij, O: oe, S: ss, T: th).
constexpr std::string_view LatinBases =
    "aaaaaaAceeeeiiiidnooooo.ouuuuyTSaaaaaaAceeeeiiiidnooooo.ouuuuyTy"
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiJJjjkkklllllll"
    "lllnnnnnnnnnooooooOOrrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";

void AppendBase(std::u32string& out, char32_t folded) {
    if (folded < 0xC0 || folded >= 0xC0 + LatinBases.size()) {
        out.push_back(folded);
        return;
    }
    const char base = LatinBases[folded - 0xC0];
    switch (base) {
        case '.':
            out.push_back(folded);
            break;
        case 'A':
            out += U"ae";
            break;
        case 'J':
            out += U"ij";
            break;
        case 'O':
            out += U"oe";
            break;
        case 'S':
            out += U"ss";
            break;
        case 'T':
            out += U"th";
            break;
        default:
            out.push_back(static_cast<char32_t>(base));
    }
}

bool IsDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

// Character by character, a run of digits by the number it writes.
int CompareNaturally(const std::u32string& a, const std::u32string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && IsDigit(a[endA]))
                ++endA;
            while (endB < b.size() && IsDigit(b[endB]))
                ++endB;
            // Leading zeros say nothing of the number (one digit stays).
            while (i + 1 < endA && a[i] == U'0')
                ++i;
            while (j + 1 < endB && b[j] == U'0')
                ++j;
            // Compared as text of equal length, so any number of digits fits.
            if (endA - i != endB - j)
                return endA - i < endB - j ? -1 : 1;
            for (; i < endA; ++i, ++j) {
                if (a[i] != b[j])
                    return a[i] < b[j] ? -1 : 1;
            }
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

// What a name is compared by, worked out once per name.
struct NameKey {
    std::u32string bases;   // folded, accents taken off
    std::u32string folded;  // folded
};

NameKey KeyOf(std::string_view name) {
    NameKey key;
    for (char32_t c : Utf8Characters(name)) {
        const char32_t folded = FoldCase(c);
        key.folded.push_back(folded);
        AppendBase(key.bases, folded);
    }
    return key;
}

int Compare(const NameKey& a, std::string_view aBytes, const NameKey& b, std::string_view bBytes) {
    if (const int order = CompareNaturally(a.bases, b.bases))
        return order;
    if (const int order = CompareNaturally(a.folded, b.folded))
        return order;
    const int order = aBytes.compare(bBytes);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace

std::u32string Utf8Characters(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = Utf8SequenceAt(bytes, i);
        if (n == 0) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
        char32_t c = 0;
        switch (n) {
            case 1:
                c = b(0);
                break;
            case 2:
                c = (b(0) & 0x1Fu) << 6 | (b(1) & 0x3Fu);
                break;
            case 3:
                c = (b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
                break;
            default:
                c = (b(0) & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 |
                    (b(3) & 0x3Fu);
                break;
        }
        out.push_back(c);
        i += n;
    }
    return out;
}

int CompareNamesAsListed(std::string_view a, std::string_view b) {
    return Compare(KeyOf(a), a, KeyOf(b), b);
}

void SortNamesAsListed(std::vector<std::string>& names) {
    std::vector<NameKey> keys;
    keys.reserve(names.size());
    for (const std::string& name : names)
        keys.push_back(KeyOf(name));
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return Compare(keys[x], names[x], keys[y], names[y]) < 0;
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(names[i]));
    names = std::move(sorted);
}

}  // namespace platform
