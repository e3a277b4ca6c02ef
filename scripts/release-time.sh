# shellcheck shell=bash
# The time a release's files carry, by the SOURCE_DATE_EPOCH convention: the
# environment's SOURCE_DATE_EPOCH when set, else the time of the last commit
# of the source tree. Sourced by scripts/package.sh and scripts/pack-zips.sh.
#
# release_time <source dir>: prints the time in seconds since 1970. When
# SOURCE_DATE_EPOCH is not a whole number of seconds (a date, or before 1970)
# or, unset, the tree is no git checkout (an exported source tree), it prints
# instead one line saying so, and fails. No other time is taken then: the
# current one would make every build differ, and a fixed one would date
# every such build alike without saying so.
release_time() {
  local time="${SOURCE_DATE_EPOCH:-}"
  if [ -n "$time" ]; then
    [[ "$time" =~ ^[0-9]+$ ]] \
      || { echo "SOURCE_DATE_EPOCH is '$time', not a whole number of seconds since 1970"; return 1; }
  else
    time="$(git -C "$1" log -1 --format=%ct 2>/dev/null)" && [ -n "$time" ] \
      || { echo "no release time: set SOURCE_DATE_EPOCH (seconds since 1970) outside a git checkout"; return 1; }
  fi
  echo "$time"
}
