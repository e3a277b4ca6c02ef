#pragma once
// The word-by-word reading of the command line (argument zero excluded).

#include <span>
#include <variant>

#include "cli/command_line_error.h"
#include "common/launch_options.h"
#include "common/result.h"
#include "common/utf.h"

namespace tovel_mira::cli {

struct HelpRequested {};

// Why the reading ended without options.
using ParseStop = std::variant<HelpRequested, CommandLineError>;

// Reads the words left to right. Help and the first error end the reading at
// once; a missing value is only an error once every word has been read,
// because a later occurrence of the same option may still supply one.
Result<LaunchOptions, ParseStop> read_words(std::span<const utf::ForeignText> words);

}  // namespace tovel_mira::cli
