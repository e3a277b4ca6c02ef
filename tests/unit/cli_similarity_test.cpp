#include <gtest/gtest.h>

#include <string_view>

#include "cli/similarity.h"

namespace tovel_mira::cli {
namespace {

struct SimilarityCase {
    std::string_view a;
    std::string_view b;
    double expected;
};

// Worked by hand. The match window is max(|a|,|b|)/2 - 1 characters, m the
// matches, t half the matched characters standing out of order (rounded
// down), jaro = (m/|a| + m/|b| + (m-t)/m) / 3, then + 0.1 * prefix * (1 - jaro).
const SimilarityCase similarity_cases[] = {
    // window 1; r,o,t all match in order: jaro = (3/3 + 3/4 + 1)/3 = 11/12;
    // prefix "ro": 11/12 + 0.2 * 1/12 = 11.2/12.
    {"rot", "root", 11.2 / 12},
    // window 2; v,e,r match: jaro = (1 + 3/7 + 1)/3 = 17/21; prefix 3:
    // 17/21 + 0.3 * 4/21 = 18.2/21.
    {"ver", "version", 18.2 / 21},
    // Only r matches (t and o are out of reach): jaro = (1/3 + 1/7 + 1)/3
    // = 31/63; no common prefix.
    {"rot", "version", 31.0 / 63},
    // Case-sensitive: no character matches.
    {"ROOT", "root", 0.0},
    // All six match, T/H swapped: t = 1, jaro = (1 + 1 + 5/6)/3 = 17/18;
    // prefix 3: 17/18 + 0.3 * 1/18 = 17.3/18.
    {"MARTHA", "MARHTA", 17.3 / 18},
    // Eleven of twelve match: jaro = (11/12 + 11/12 + 1)/3 = 17/18; the
    // prefix of 11 counts in full (a limit of 4 would give 0.9667) and lifts
    // the sum to 1.0056, which is capped.
    {"abcdefghijkX", "abcdefghijkY", 1.0},
    // a,b,c match but stand as b,c,a in the second text: three out of order,
    // t = 3/2 rounded down = 1: jaro = (3/6 + 3/6 + 2/3)/3 = 5/9.
    {"abc123", "bca456", 5.0 / 9},
    // Counted in code points, not bytes: lengths 2 and 3, window 0, both
    // match: jaro = (1 + 2/3 + 1)/3 = 8/9; prefix 2: 8/9 + 0.2 * 1/9 = 8.2/9.
    // (Byte-wise it would be 0.9556.)
    {"日本", "日本語", 8.2 / 9},
    // The window's edges, lengths 4 and 4 (reach 1). The c two positions
    // after its partner, one beyond the reach: no match at all, so 0.
    {"abcd", "cxyz", 0.0},
    // The same on the other side: c two positions before its partner.
    {"cxyz", "abcd", 0.0},
    // Exactly at the reach, one position apart either way: c matches,
    // jaro = (1/4 + 1/4 + 1)/3 = 0.5.
    {"abcd", "xcyz", 0.5},
    {"xcyz", "abcd", 0.5},
    // The command line's case: t sits two positions from the t of "root",
    // beyond the reach of 1, so only r matches: jaro = (1/2 + 1/4 + 1)/3
    // = 7/12; prefix 1: 7/12 + 0.1 * 5/12 = 7.5/12 = 0.625, below the
    // suggestion threshold (with t matching it would be 0.85).
    {"rt", "root", 0.625},
    // One character: jaro = (1 + 1/4 + 1)/3 = 0.75; prefix 1: 0.775.
    {"r", "root", 0.775},
    {"help", "help", 1.0},
    {"", "", 1.0},
    {"", "root", 0.0},
    {"root", "", 0.0},
};

TEST(JaroWinkler, MatchesHandComputedValues) {
    for (const SimilarityCase& c : similarity_cases) {
        EXPECT_NEAR(jaro_winkler(c.a, c.b), c.expected, 1e-12) << c.a << " / " << c.b;
    }
}

}  // namespace
}  // namespace tovel_mira::cli
