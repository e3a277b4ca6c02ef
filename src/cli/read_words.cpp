#include "cli/read_words.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "cli/option_table.h"
#include "cli/similarity.h"

namespace tovel_mira::cli {

namespace {

// A suggestion must be at least this similar to the mistyped name.
constexpr double suggestion_threshold = 0.8;

// A word that begins with "-" and has more after it is an option word, never
// a value; a lone "-" is an ordinary value.
bool is_option_word(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

// The long name most similar to `name`, as "--name", or empty when none is
// similar enough. On equal scores the name defined first wins.
std::string suggest_long_form(std::string_view name) {
    std::array<std::string_view, option_definitions.size() + 1> long_names{help_long_name};
    for (std::size_t i = 0; i < option_definitions.size(); ++i) {
        long_names[i + 1] = option_definitions[i].long_name;
    }
    std::string_view best;
    double best_score = suggestion_threshold;
    for (std::string_view candidate : long_names) {
        const double score = jaro_winkler(name, candidate);
        if (score > best_score) {
            best_score = score;
            best = candidate;
        }
    }
    return best.empty() ? std::string() : long_form(best);
}

CommandLineError unexpected(std::string word, std::string suggestion, bool hyphen_hint) {
    return {CommandLineErrorKind::UnexpectedArgument,
            std::move(word),
            {},
            std::move(suggestion),
            hyphen_hint};
}

CommandLineError value_for_flag(std::string flag, std::string_view value) {
    return {CommandLineErrorKind::ValueForFlag, std::move(flag), std::string(value), {}, false};
}

class WordReader {
public:
    explicit WordReader(std::span<const utf::ForeignText> words) : words_(words) {}

    Result<LaunchOptions, ParseStop> read() {
        while (next_ < words_.size()) {
            const utf::ForeignText& word = words_[next_++];
            std::optional<ParseStop> stop = read_word(word);
            if (stop) return fail(std::move(*stop));
        }
        return finish();
    }

private:
    std::optional<ParseStop> read_word(const utf::ForeignText& word) {
        const std::string_view text = word.text;
        if (text == "--") return read_separator();
        if (text.starts_with("--")) return read_long(text.substr(2), word.valid);
        if (is_option_word(text)) return read_short(text, word.valid);
        return unexpected(word.text, {}, text.starts_with('-'));
    }

    // This command takes no positional arguments, so a "--" separator is
    // accepted only as the last word: whatever follows it is unexpected. The
    // hyphen hint would suggest the very "--" the user already wrote, so it is
    // left off there.
    std::optional<ParseStop> read_separator() {
        if (next_ == words_.size()) return std::nullopt;
        return unexpected(words_[next_].text, {}, false);
    }

    // "--name", "--name=value" or "--name" followed by the value as a word.
    std::optional<ParseStop> read_long(std::string_view body, bool valid) {
        const std::size_t equals = body.find('=');
        const std::string_view name = body.substr(0, equals);
        std::optional<std::string_view> attached;
        if (equals != std::string_view::npos) attached = body.substr(equals + 1);

        if (name == help_long_name) {
            // The help flag takes no value: "--help=x" is a mistake, not a
            // request for help.
            if (attached) return value_for_flag(long_form(help_long_name), *attached);
            return HelpRequested{};
        }
        for (std::size_t i = 0; i < option_definitions.size(); ++i) {
            if (name == option_definitions[i].long_name) return take_value(i, attached, valid);
        }
        // The report quotes the word as written, "=" part included, so the
        // user finds it on their command line; only the suggestion leaves
        // that part off, since a value says nothing about which option was
        // meant.
        return unexpected("--" + std::string(body), suggest_long_form(name), true);
    }

    // "-r", "-rvalue", "-r=value" or "-r" followed by the value as a word.
    // Letters are not combined: the letter after "-" decides the whole word.
    std::optional<ParseStop> read_short(std::string_view word, bool valid) {
        const char letter = word[1];
        const std::string_view rest = word.substr(2);
        std::optional<std::string_view> attached;
        if (!rest.empty()) attached = rest.starts_with('=') ? rest.substr(1) : rest;

        if (letter == help_short_letter) {
            // As with "--help=x": anything attached to "-h" is an error.
            if (attached) return value_for_flag(std::string{'-', help_short_letter}, *attached);
            return HelpRequested{};
        }
        for (std::size_t i = 0; i < option_definitions.size(); ++i) {
            if (letter == option_definitions[i].short_letter) return take_value(i, attached, valid);
        }
        return unexpected(std::string(word), {}, true);
    }

    // `attached_valid` tells whether the word holding an attached value was
    // valid Unicode; the option's name in it is plain ASCII, so any invalid
    // part lies in the value.
    std::optional<ParseStop> take_value(std::size_t option,
                                        std::optional<std::string_view> attached,
                                        bool attached_valid) {
        mentioned_[option] = true;
        if (attached) return store(option, *attached, attached_valid);
        if (next_ < words_.size() && !is_option_word(words_[next_].text)) {
            const utf::ForeignText& value = words_[next_++];
            return store(option, value.text, value.valid);
        }
        values_[option].reset();
        return std::nullopt;
    }

    std::optional<ParseStop> store(std::size_t option, std::string_view value, bool valid) {
        if (!valid)
            return CommandLineError{CommandLineErrorKind::InvalidUnicode, {}, {}, {}, false};
        values_[option] = std::string(value);
        return std::nullopt;
    }

    // When several options lack their value, the one defined first is named.
    Result<LaunchOptions, ParseStop> finish() {
        std::array<std::string, option_definitions.size()> final_values;
        for (std::size_t i = 0; i < option_definitions.size(); ++i) {
            if (values_[i]) {
                final_values[i] = std::move(*values_[i]);
            } else if (mentioned_[i]) {
                return fail(ParseStop{CommandLineError{CommandLineErrorKind::MissingValue,
                                                       long_form_with_value(option_definitions[i]),
                                                       {},
                                                       {},
                                                       false}});
            } else {
                final_values[i] = std::string(option_definitions[i].default_value);
            }
        }
        return LaunchOptions{std::move(final_values[root_option]),
                             std::move(final_values[version_option])};
    }

    std::span<const utf::ForeignText> words_;
    std::size_t next_ = 0;
    // The value of each option's last occurrence; empty when that occurrence
    // had none.
    std::array<std::optional<std::string>, option_definitions.size()> values_;
    std::array<bool, option_definitions.size()> mentioned_{};
};

}  // namespace

Result<LaunchOptions, ParseStop> read_words(std::span<const utf::ForeignText> words) {
    return WordReader(words).read();
}

}  // namespace tovel_mira::cli
