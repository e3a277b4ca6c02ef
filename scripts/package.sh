#!/usr/bin/env bash
# Builds what ships, and only that, for both Windows architectures, and packs
# it: into build/windows
#   tovel_mira-<version>-win32.zip          the 32-bit launcher, its README, docs and licences
#   tovel_mira-<version>-win32-symbols.zip  its symbol file
#   tovel_mira-<version>-sdk.zip            the kit for service library authors (both architectures)
# and into build/windows64
#   tovel_mira-<version>-win64.zip          the x86-64 launcher, likewise
#   tovel_mira-<version>-win64-symbols.zip  its symbol file
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
# The set-up only when a tool the build needs is missing.
for tool in cmake cpack ninja \
  i686-w64-mingw32-g++-posix i686-w64-mingw32-windres x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres; do
  command -v "$tool" >/dev/null || { bash scripts/setup.sh; break; }
done
# preset, then the components its build dir gets; the SDK is the same from
# either build, so it is packed once.
packs=("windows runtime symbols sdk" "windows64 runtime symbols")
for pack in "${packs[@]}"; do
  read -r preset components <<<"$pack"
  cmake --preset "$preset" >/dev/null
  # The exe (with its symbol file) and the runtime zip's prebuilt sample
  # service are the built things in the packages; the SDK is the header,
  # the CMake package and the sample's sources.
  cmake --build --preset "$preset" --target tovel_mira sample_service
  # shellcheck disable=SC2086  # one word per component
  bash scripts/pack-zips.sh "build/$preset" "build/$preset" $components
done
