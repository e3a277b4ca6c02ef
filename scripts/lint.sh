#!/usr/bin/env bash
# Checks the include tiers of src/, then runs clang-tidy, with the checks of
# .clang-tidy, over every project source file (.c, .cpp) in the native
# build's compile database, in parallel. Prints nothing when all is clean;
# otherwise prints the findings and exits non-zero.
#
# The tiers (CONTRIBUTING.md, "Where code lives"), from the top: main; cli,
# service, logging; pattern, platform; common. A file of src/<module>/
# includes from its own module and from modules of lower tiers only; a
# directory of src/ that is in no tier is a finding too.
#
#   scripts/lint.sh                       everything in the database
#   scripts/lint.sh src/pattern           only the files whose path contains one of the words
#
# BUILD_DIR (default build/native) names the build whose
# compile_commands.json is read; a missing database is made by configuring
# that build (the native preset for the default). JOBS (default: all cores)
# sets how many files are checked at once.
#
# The Windows half of the platform layer (src/platform/windows/), and the
# other Windows-only sources of tests/ and bench/, are not compiled by the
# native build and so are not in its database: clang-tidy does not see them.
# Their guard is the mingw-w64 build's warnings.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/native}"
jobs="${JOBS:-$(nproc)}"

tiers_clean=1
python3 - "$root" <<'PY' || tiers_clean=0
import os, re, sys
root = sys.argv[1]
tiers = {"main": 3, "cli": 2, "service": 2, "logging": 2, "pattern": 1, "platform": 1, "common": 0}
include = re.compile(r'^\s*#\s*include\s*"([^"/]+)/')
clean = True
for module in sorted(os.listdir(os.path.join(root, "src"))):
    directory = os.path.join(root, "src", module)
    if not os.path.isdir(directory):
        continue
    if module not in tiers:
        print(f"src/{module}/: a module in no include tier (scripts/lint.sh names them)")
        clean = False
        continue
    for folder, _, names in sorted(os.walk(directory)):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as source:
                for number, line in enumerate(source, 1):
                    match = include.match(line)
                    if not match or match.group(1) not in tiers:
                        continue
                    target = match.group(1)
                    if target != module and tiers[target] >= tiers[module]:
                        print(f"{os.path.relpath(path, root)}:{number}: {module} includes from {target}, "
                              f"which is not below it: {line.strip()}")
                        clean = False
sys.exit(0 if clean else 1)
PY

tidy=""
for candidate in clang-tidy-14 clang-tidy; do
  if command -v "$candidate" >/dev/null; then tidy="$candidate"; break; fi
done
if [ -z "$tidy" ]; then
  echo "lint.sh: clang-tidy not found (Debian package clang-tidy; scripts/setup.sh installs it)" >&2
  exit 2
fi

database="$build/compile_commands.json"
if [ ! -f "$database" ]; then
  if [ -z "${BUILD_DIR:-}" ]; then
    (cd "$root" && cmake --preset native >/dev/null) || exit 1
  else
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
  fi
fi

# The project's own files only: nothing from outside the tree (GoogleTest's
# sources, should a build compile them) and nothing the build generated. A
# file compiled by several targets is checked once.
mapfile -t files < <(python3 - "$database" "$root" "$build" "$@" <<'PY'
import json, os, sys
database, root, build, words = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
root = os.path.realpath(root) + os.sep
build = os.path.realpath(build) + os.sep
seen = set()
for entry in json.load(open(database)):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if not path.startswith(root) or path.startswith(build) or path.startswith(root + "build" + os.sep):
        continue
    if not path.endswith((".c", ".cpp")):
        continue
    if words and not any(word in path for word in words):
        continue
    if path not in seen:
        seen.add(path)
        print(path)
PY
)
if [ "${#files[@]}" -eq 0 ]; then
  echo "lint.sh: no project sources in $database${*:+ matching $*}" >&2
  exit 2
fi

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

# One clang-tidy per file, its output kept in a log of its own (named after
# the file's path) and shown only when the file has findings.
export tidy build logs
# shellcheck disable=SC2016 # expanded by the inner shell, from the exports
printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -n 1 bash -c '
  log="$logs/$(printf "%s" "$1" | tr / _).log"
  "$tidy" -p "$build" --quiet "$1" >"$log" 2>&1 || mv "$log" "$log.failed"
' lint-one

failed=("$logs"/*.failed)
if [ ! -e "${failed[0]}" ]; then
  [ "$tiers_clean" = 1 ] || { echo "lint.sh: includes across the tiers" >&2; exit 1; }
  exit 0
fi
for log in "${failed[@]}"; do
  # Drop clang-tidy's count of the warnings it suppressed in system headers.
  grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$log"
done
echo "lint.sh: clang-tidy findings in ${#failed[@]} of ${#files[@]} files" >&2
[ "$tiers_clean" = 1 ] || echo "lint.sh: includes across the tiers" >&2
exit 1
