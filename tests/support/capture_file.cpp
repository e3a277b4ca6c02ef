/*
 * Makes up names for temporary capture files, and reads and removes such files without reporting a
 * failure to the caller.
 */
#include "support/capture_file.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace tovel_mira::test {

std::filesystem::path new_capture_path() {
    // Several test programs may run at once: a random part keeps them apart.
    static const std::string process_tag = std::to_string(std::random_device{}());
    // Tells apart the names made within one process, by several threads too: the first ends in _1,
    // the next in _2.
    static std::atomic<unsigned> counter{0};
    return std::filesystem::temp_directory_path() /
           ("tovel_mira_capture_" + process_tag + "_" + std::to_string(++counter));
}

std::string read_capture(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void remove_capture(const std::filesystem::path& path) {
    // With an error_code the call does not throw when the removal fails.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace tovel_mira::test
