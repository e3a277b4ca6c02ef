#!/usr/bin/env bash
# Builds the Windows launcher and packs it, with the README and the user
# docs, into build/windows/tovel_mira-<version>-win32.zip.
# The kit for service library authors is installed separately:
#   cmake --install build/windows --component sdk --prefix <dir>
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows
cpack --preset windows
