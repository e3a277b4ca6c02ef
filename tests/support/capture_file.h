#pragma once
// The files that hold a child's captured output.

#include <filesystem>
#include <string>

namespace tovel_mira::test {

// A name in the temporary directory that no other capture uses.
std::filesystem::path new_capture_path();

// The bytes written so far; empty when the file is missing.
std::string read_capture(const std::filesystem::path& path);

// Removes the file if it exists.
void remove_capture(const std::filesystem::path& path);

}  // namespace tovel_mira::test
