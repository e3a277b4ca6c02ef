#!/usr/bin/env bash
# Packs a built Windows tree into its zips, each with a top directory of its
# own name: the runtime (tovel_mira-<version>-win32.zip or -win64.zip), the
# SDK (-sdk.zip, the same from either build) and the exe's symbols
# (-win32-symbols.zip or -win64-symbols.zip). Builds nothing.
# Usage: pack-zips.sh <windows build dir> <output dir> [component...]
#   components: runtime, sdk, symbols (all three when none is named)
set -euo pipefail
build="$1"
out="$2"
shift 2
components=("$@")
[ "${#components[@]}" -gt 0 ] || components=(runtime sdk symbols)
config="$build/CPackConfig.cmake"
for component in "${components[@]}"; do
  name="$(sed -n "s/^set(CPACK_ARCHIVE_${component^^}_FILE_NAME \"\(.*\)\")\$/\1/p" "$config")"
  [ -n "$name" ] || { echo "pack-zips: no file name for $component in $config" >&2; exit 1; }
  cpack --config "$config" -B "$out" \
    -D CPACK_COMPONENTS_ALL="$component" -D CPACK_PACKAGE_FILE_NAME="$name" >/dev/null
  echo "$out/$name.zip"
done
