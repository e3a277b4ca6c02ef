#!/usr/bin/env bash
# Builds what ships, and only that, and packs it into build/windows:
#   tovel_mira-<version>-win32.zip    the launcher, its README, docs and licences
#   tovel_mira-<version>-sdk.zip      the kit for service library authors
#   tovel_mira-<version>-symbols.zip  the exe's symbol file
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
# The set-up only when a tool the build needs is missing.
for tool in cmake cpack ninja i686-w64-mingw32-g++-posix i686-w64-mingw32-windres; do
  command -v "$tool" >/dev/null || { bash scripts/setup.sh; break; }
done
cmake --preset windows >/dev/null
# The exe (with its symbol file) is the one built thing in the packages; the
# SDK is the header, the CMake package and the sample's sources.
cmake --build --preset windows --target tovel_mira
bash scripts/pack-zips.sh build/windows build/windows
