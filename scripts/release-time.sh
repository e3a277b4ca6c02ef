# shellcheck shell=bash
# The time a release's files carry, by the SOURCE_DATE_EPOCH convention: the
# environment's SOURCE_DATE_EPOCH when set, else the time of the last commit
# of the source tree. Sourced by scripts/package.sh and scripts/pack-zips.sh.
#
# release_time <source dir>: prints the time in seconds since 1970; prints
# nothing and fails when SOURCE_DATE_EPOCH is not a number or, unset, the
# tree is no git checkout (an exported source tree). No other time is taken
# then: the current one would make every build differ, and a fixed one would
# date every such build alike without saying so.
release_time() {
  local time="${SOURCE_DATE_EPOCH:-}"
  if [ -z "$time" ]; then
    time="$(git -C "$1" log -1 --format=%ct 2>/dev/null)" || return 1
  fi
  [[ "$time" =~ ^[0-9]+$ ]] || return 1
  echo "$time"
}
