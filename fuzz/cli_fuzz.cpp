// The command line: any list of words, as the calling program could pass it.
//
// Input: one mode byte, then the words. An even mode byte reads the rest as
// bytes (lossy UTF-8, the POSIX view), an odd one as little-endian UTF-16
// units (the Windows view, unpaired surrogates included). Words are
// separated by a zero byte or unit; the first word is argument zero.

#include <algorithm>
#include <string>
#include <vector>

#include "cli/parse_launch_options.h"
#include "fuzz_check.h"

namespace tovel_mira::fuzz {
namespace {

using cli::ParseExit;
using utf::ForeignText;

using Outcome = Result<LaunchOptions, ParseExit>;

constexpr std::string_view default_root = "C:\\";
constexpr std::string_view default_version = "Unknown";

std::vector<ForeignText> words_from_bytes(std::string_view bytes) {
    std::vector<ForeignText> words;
    for (const std::string_view word : split(bytes, '\0'))
        words.push_back(utf::from_utf8_lossy(word));
    return words;
}

std::vector<ForeignText> words_from_units(std::string_view bytes) {
    std::vector<ForeignText> words;
    std::u16string word;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (unit == 0) {
            words.push_back(utf::from_utf16_lossy(word));
            word.clear();
        } else {
            word.push_back(unit);
        }
    }
    words.push_back(utf::from_utf16_lossy(word));
    return words;
}

bool same_outcome(const Outcome& a, const Outcome& b) {
    if (a.ok() != b.ok()) return false;
    if (a.ok()) return a.value().root == b.value().root && a.value().version == b.value().version;
    return a.error().status == b.error().status && a.error().to_stdout == b.error().to_stdout &&
           a.error().text == b.error().text;
}

// Drops every SGR sequence (ESC "[" digits and ";" "m").
std::string without_sgr(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, 2) == "\x1b[") {
            std::size_t end = i + 2;
            while (end < text.size() &&
                   ((text[end] >= '0' && text[end] <= '9') || text[end] == ';'))
                ++end;
            if (end < text.size() && text[end] == 'm') {
                i = end + 1;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
    return out;
}

// A value of a successful parse is its default or was copied out of a word:
// the parse invents nothing.
bool default_or_copied(const std::string& value, std::string_view default_value,
                       const std::vector<ForeignText>& args) {
    if (value == default_value) return true;
    return std::any_of(args.begin() + 1, args.end(), [&](const ForeignText& word) {
        return word.text.find(value) != std::string::npos;
    });
}

// An empty value needs an empty word or an attached value that is empty.
bool empty_value_was_given(const std::vector<ForeignText>& args) {
    return std::any_of(args.begin() + 1, args.end(), [](const ForeignText& word) {
        return word.text.empty() || word.text.ends_with('=');
    });
}

void check_success(const std::vector<ForeignText>& args, const LaunchOptions& options) {
    // Any word that is not valid Unicode is either a value (an error) or an
    // unexpected argument (an error); only argument zero may be invalid.
    FUZZ_REQUIRE(
        std::all_of(args.begin() + 1, args.end(), [](const ForeignText& w) { return w.valid; }));
    FUZZ_REQUIRE(utf::from_utf8_lossy(options.root).valid);
    FUZZ_REQUIRE(utf::from_utf8_lossy(options.version).valid);
    FUZZ_REQUIRE(default_or_copied(options.root, default_root, args));
    FUZZ_REQUIRE(default_or_copied(options.version, default_version, args));
    FUZZ_REQUIRE(!options.root.empty() || empty_value_was_given(args));
    FUZZ_REQUIRE(!options.version.empty() || empty_value_was_given(args));
    if (args.size() == 1) {
        FUZZ_REQUIRE(options.root == default_root);
        FUZZ_REQUIRE(options.version == default_version);
    }
}

void check_help(const std::vector<ForeignText>& args, const ParseExit& plain,
                const ParseExit& coloured) {
    FUZZ_REQUIRE(plain.to_stdout);
    FUZZ_REQUIRE(plain.text.starts_with("tovel_mira " TOVEL_MIRA_VERSION "\n"));
    // Help is never coloured, and only argument zero shapes it.
    FUZZ_REQUIRE(coloured.text == plain.text);
    const Outcome bare_help = cli::parse_arguments({args.front(), ForeignText{"-h", true}}, false);
    FUZZ_REQUIRE(!bare_help.ok() && bare_help.error().text == plain.text);
}

void check_error_report(const ParseExit& plain, const ParseExit& coloured) {
    FUZZ_REQUIRE(!plain.to_stdout && !coloured.to_stdout);
    FUZZ_REQUIRE(plain.text.starts_with("error: "));
    FUZZ_REQUIRE(plain.text.ends_with("\n\nFor more information try --help\n"));
    // The label is coloured; colour adds sequences and changes nothing else.
    FUZZ_REQUIRE(coloured.text.starts_with("\x1b["));
    FUZZ_REQUIRE(without_sgr(coloured.text) == without_sgr(plain.text));
}

void check_parse(const std::vector<ForeignText>& args) {
    const Outcome plain = cli::parse_arguments(args, false);
    const Outcome again = cli::parse_arguments(args, false);
    const Outcome coloured = cli::parse_arguments(args, true);
    FUZZ_REQUIRE(same_outcome(plain, again));
    FUZZ_REQUIRE(plain.ok() == coloured.ok());

    if (plain.ok()) {
        FUZZ_REQUIRE(same_outcome(plain, coloured));
        check_success(args, plain.value());
        return;
    }
    const ParseExit& exit = plain.error();
    FUZZ_REQUIRE(exit.status == 0 || exit.status == 2);
    FUZZ_REQUIRE(coloured.error().status == exit.status);
    if (exit.status == 0) {
        check_help(args, exit, coloured.error());
    } else {
        check_error_report(exit, coloured.error());
    }
}

}  // namespace
}  // namespace tovel_mira::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovel_mira::fuzz;
    if (size == 0) return 0;
    const std::string_view words = as_text(data + 1, size - 1);
    check_parse((data[0] & 1) != 0 ? words_from_units(words) : words_from_bytes(words));
    return 0;
}
