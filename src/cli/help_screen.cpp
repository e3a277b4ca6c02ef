/*
 * Composes the help screen from the option table, so a new table entry gets its row without a
 * change here. help_rows collects and sorts the rows; render_help_screen measures them all before
 * writing any, because the padding of each depends on the widest.
 */
#include "cli/help_screen.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "cli/option_table.h"

namespace tovel_mira::cli {

namespace {

struct HelpRow {
    char short_letter;
    std::string long_form;  // with the value part for an option
    std::string_view help;
    // Empty for the help flag, which takes no value, so its row ends after the help text.
    std::optional<std::string_view> default_value;
};

std::vector<HelpRow> help_rows() {
    std::vector<HelpRow> rows{{help_short_letter, long_form(help_long_name), help_text, {}}};
    for (const OptionDefinition& option : option_definitions) {
        rows.push_back(
            {option.short_letter, long_form_with_value(option), option.help, option.default_value});
    }
    // Orders the rows h, r, v, whatever the table's order; std::sort is not stable, so equal
    // letters would have no fixed order.
    std::sort(rows.begin(), rows.end(),
              [](const HelpRow& a, const HelpRow& b) { return a.short_letter < b.short_letter; });
    return rows;
}

}  // namespace

std::string render_help_screen(std::string_view usage_name) {
    std::string out;
    out += command_name;
    out += ' ';
    out += command_version;
    out += "\n\nUSAGE:\n    ";
    out += usage_line(usage_name);
    out += "\n\nOPTIONS:\n";

    const std::vector<HelpRow> rows = help_rows();
    std::size_t widest = 0;
    for (const HelpRow& row : rows) widest = std::max(widest, row.long_form.size());
    // Every help text starts in one column: four blanks past the widest
    // long form.
    const std::size_t help_column_offset = widest + 4;

    for (const HelpRow& row : rows) {
        out += "    -";
        out += row.short_letter;
        out += ", ";
        out += row.long_form;
        // "--version <VERSION>" is widest at 19, so the offset is 23 and "--root <ROOT>" (13) gets
        // 10 blanks. The subtraction cannot wrap, as no row exceeds `widest`. size() counts bytes,
        // which match columns only while long forms are ASCII.
        out.append(help_column_offset - row.long_form.size(), ' ');
        out += row.help;
        if (row.default_value) {
            out += " [default: ";
            out += *row.default_value;
            out += ']';
        }
        out += '\n';
    }
    return out;
}

}  // namespace tovel_mira::cli
