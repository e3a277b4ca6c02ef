/*
 * Scores two texts by how many characters they share at nearby positions, then raises the score
 * for a common beginning. The texts are first decoded to code points, so a character of several
 * bytes counts once in lengths, distances and the prefix.
 */
#include "cli/similarity.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/utf.h"

namespace tovel_mira::cli {

namespace {

// Ill-formed bytes become U+FFFD, as everywhere else in the program.
std::u32string code_points(std::string_view text) {
    std::u32string out;
    for (std::size_t pos = 0; pos < text.size();) {
        out.push_back(utf::decode_utf8(text, pos).value_or(utf::replacement_character));
    }
    return out;
}

double jaro(const std::u32string& a, const std::u32string& b) {
    // These two returns also keep the divisions by the sizes below away from zero.
    if (a.empty() && b.empty()) return 1.0;
    if (a.empty() || b.empty()) return 0.0;

    // Two characters match when equal and no further apart than this.
    const std::size_t window = std::max(a.size(), b.size()) / 2;
    // Lengths 7 and 7 give a window of 3 and a reach of 2; the test keeps the unsigned subtraction
    // from wrapping for lengths below 2.
    const std::size_t reach = window > 0 ? window - 1 : 0;

    std::vector<bool> a_matched(a.size(), false);
    std::vector<bool> b_matched(b.size(), false);
    std::size_t matches = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Clamped to zero because the index is unsigned; when i lies well past the end of b, first
        // is not below last and the loop is skipped.
        const std::size_t first = i > reach ? i - reach : 0;
        const std::size_t last = std::min(b.size(), i + reach + 1);
        for (std::size_t j = first; j < last; ++j) {
            // Each character of b is used at most once, so a repeated letter in a cannot match the
            // same one again.
            if (!b_matched[j] && a[i] == b[j]) {
                a_matched[i] = true;
                b_matched[j] = true;
                ++matches;
                break;
            }
        }
    }
    // Past this point m is a divisor and must not be zero.
    if (matches == 0) return 0.0;

    // Matched characters that stand in a different order; half of them,
    // rounded down, count as transpositions.
    std::size_t out_of_order = 0;
    std::size_t j = 0;
    // Walks the matched characters of both texts in step. Both hold equally many marks, so the
    // search for the next one in b stops before its end.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!a_matched[i]) continue;
        while (!b_matched[j]) ++j;
        if (a[i] != b[j]) ++out_of_order;
        ++j;
    }
    const std::size_t transpositions = out_of_order / 2;

    const auto m = static_cast<double>(matches);
    return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) +
            static_cast<double>(matches - transpositions) / m) /
           3.0;
}

std::size_t common_prefix_length(const std::u32string& a, const std::u32string& b) {
    const auto first_difference = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first;
    return static_cast<std::size_t>(first_difference - a.begin());
}

}  // namespace

double jaro_winkler(std::string_view a, std::string_view b) {
    const std::u32string left = code_points(a);
    const std::u32string right = code_points(b);
    const double similarity = jaro(left, right);
    const auto prefix = static_cast<double>(common_prefix_length(left, right));
    // "verison" against "version" has 7 matches and 1 transposition: (1 + 1 + 6/7) / 3 is about
    // 0.952, and the prefix of 3 lifts it to about 0.967. The cap matters for prefixes over ten
    // characters, where the bonus would exceed the gap to 1.0.
    return std::min(1.0, similarity + 0.1 * prefix * (1.0 - similarity));
}

}  // namespace tovel_mira::cli
