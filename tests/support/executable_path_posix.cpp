/*
 * Resolves the running executable through Linux's procfs link; read_symlink throws on failure.
 */
#include "support/executable_path.h"

namespace tovel_mira::test {

std::filesystem::path executable_path() { return std::filesystem::read_symlink("/proc/self/exe"); }

}  // namespace tovel_mira::test
