#pragma once

#include <filesystem>

namespace tovel_mira::test {

// The absolute path of the running program's own executable.
std::filesystem::path executable_path();

}  // namespace tovel_mira::test
