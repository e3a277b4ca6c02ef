#!/usr/bin/env bash
# Packs a built Windows tree into its three zips, each with a top directory
# of its own name: the runtime (tovel_mira-<version>-win32.zip), the SDK
# (-sdk.zip) and the exe's symbols (-symbols.zip). Builds nothing.
# Usage: pack-zips.sh <windows build dir> <output dir>
set -euo pipefail
build="$1"
out="$2"
config="$build/CPackConfig.cmake"
for component in runtime sdk symbols; do
  name="$(sed -n "s/^set(CPACK_ARCHIVE_${component^^}_FILE_NAME \"\(.*\)\")\$/\1/p" "$config")"
  [ -n "$name" ] || { echo "pack-zips: no file name for $component in $config" >&2; exit 1; }
  cpack --config "$config" -B "$out" \
    -D CPACK_COMPONENTS_ALL="$component" -D CPACK_PACKAGE_FILE_NAME="$name" >/dev/null
  echo "$out/$name.zip"
done
