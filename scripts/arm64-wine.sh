#!/usr/bin/env bash
# Wine for ARM64 Windows programs on an x86-64 machine: Debian's own arm64
# Wine, in an arm64 Debian root (debootstrap) whose programs the kernel runs
# through qemu-user (binfmt_misc, with the F flag: the kernel keeps the
# interpreter open, so the root needs no qemu of its own). The root is made
# once, in $TOVEL_MIRA_CACHE (by default /var/cache/tovel_mira), outside
# any work tree, and made again when its recorded inputs change.
# scripts/wine-arm64-run runs a program there; the source tree (and with it
# the build trees and their Wine prefix, build/wineprefix-arm64) and /tmp are
# bind-mounted at their own paths, so a path means the same inside and out.
#
# Usage: bash scripts/arm64-wine.sh setup    make the root, register qemu
#        bash scripts/arm64-wine.sh start    mounts, prefix, a wineserver
#        bash scripts/arm64-wine.sh stop     ends the wineserver, unmounts
#        bash scripts/arm64-wine.sh --path   print the root's path
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_root="$(cd "$here/.." && pwd)"
# shellcheck source=scripts/backports-source.sh
source "$here/backports-source.sh"

cache="${TOVEL_MIRA_CACHE:-/var/cache/tovel_mira}"
root="$cache/arm64-root"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

# qemu for aarch64 binaries, registered as scripts/setup.sh registers it for
# i386 ones; any enabled registration with the F flag will do.
binfmt=/proc/sys/fs/binfmt_misc
register_qemu() {
  local entry="$binfmt/qemu-aarch64" interpreter=/usr/bin/qemu-aarch64-static
  [ -e "$binfmt/register" ] || "${sudo_cmd[@]}" mount -t binfmt_misc binfmt_misc "$binfmt"
  if [ -e "$entry" ] && grep -qx enabled "$entry" && grep -q '^flags: .*F' "$entry" \
    && [ "$(stat -c %Y "$entry")" -ge "$(stat -L -c %Z "$(awk '$1 == "interpreter" { print $2 }' "$entry")")" ]; then
    return 0
  fi
  [ ! -e "$entry" ] || echo -1 | "${sudo_cmd[@]}" tee "$entry" >/dev/null
  printf '%s' ":qemu-aarch64:M::\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00:\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:$interpreter:F" \
    | "${sudo_cmd[@]}" tee "$binfmt/register" >/dev/null
}

# Everything mounted inside the root, deepest first.
mounts_inside() { findmnt -rn -o TARGET | awk -v root="$root" 'index($0, root "/") == 1' | sort -r; }

unmount_all() {
  local target
  while read -r target; do
    [ -n "$target" ] && "${sudo_cmd[@]}" umount -l "$target"
  done < <(mounts_inside)
}

mount_at() {  # mount_at SOURCE [TYPE]: SOURCE at its own path in the root
  local target="$root$1"
  findmnt -rn "$target" >/dev/null && return 0
  "${sudo_cmd[@]}" mkdir -p "$target"
  if [ "${2:-}" = proc ]; then
    "${sudo_cmd[@]}" mount -t proc proc "$target"
  else
    "${sudo_cmd[@]}" mount --bind "$1" "$target"
  fi
}

setup() {
  register_qemu
  local codename stanza mirror wanted
  codename="$(release_codename "")" || { echo "arm64-wine: /etc/os-release names no release" >&2; exit 1; }
  wanted="$(printf 'debootstrap --arch=arm64 --variant=minbase --include=wine64,wine %s\nscripts/arm64-wine.sh %s' \
    "$codename" "$(sha256sum "${BASH_SOURCE[0]}" | cut -d' ' -f1)")"
  if [ -f "$root/VERSIONS" ] && [ "$(cat "$root/VERSIONS")" = "$wanted" ]; then return 0; fi
  # The mirror of the release's own binary packages, from apt's sources.
  stanza="$(derived_source "" "$codename" none "$codename")" \
    || { echo "arm64-wine: no enabled apt source of $codename" >&2; exit 1; }
  mirror="$(awk '$1 == "URIs:" { print $2; exit }' <<<"$stanza")"
  echo "arm64-wine: making the arm64 root $root (once)"
  "${sudo_cmd[@]}" mkdir -p "$cache"
  unmount_all
  if [ -n "$(mounts_inside)" ]; then echo "arm64-wine: $root still has mounts" >&2; exit 1; fi
  "${sudo_cmd[@]}" rm -rf "$root" "$root.new"
  "${sudo_cmd[@]}" debootstrap --arch=arm64 --variant=minbase --include=wine64,wine \
    "$codename" "$root.new" "$mirror" >"$cache/arm64-root.log" 2>&1 \
    || { tail -20 "$cache/arm64-root.log" >&2; echo "arm64-wine: debootstrap failed" >&2; exit 1; }
  "${sudo_cmd[@]}" rm -rf "$root.new/var/cache/apt/archives"/*.deb
  printf '%s\n' "$wanted" | "${sudo_cmd[@]}" tee "$root.new/VERSIONS" >/dev/null
  "${sudo_cmd[@]}" mv "$root.new" "$root"
}

start() {
  setup
  # Wine needs /proc ("could not load ntdll.so" without it) and /dev.
  mount_at /proc proc
  mount_at /dev
  mount_at /tmp
  mount_at "$source_root"
  mkdir -p "$source_root/build"
  local run="$here/wine-arm64-run"
  if [ ! -f "$source_root/build/wineprefix-arm64/system.reg" ]; then
    echo "creating the ARM64 Wine prefix in $source_root/build/wineprefix-arm64 (once)"
    "$run" --wine wineboot -i >/dev/null 2>&1 </dev/null
    "$run" --wine wineserver -w
  fi
  "$run" --wine wineserver -p >/dev/null 2>&1 </dev/null || true
  "$run" --wine wineboot >/dev/null 2>&1 </dev/null || true
  # As in scripts/wine-prefix.sh: a crashed process ends with its exception
  # code, not in Wine's debugger.
  local aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
  if ! "$run" --wine wine reg query "$aedebug" /v Debugger 2>/dev/null | grep -Eq 'Debugger[[:space:]]+REG_SZ[[:space:]]*$'; then
    "$run" --wine wine reg add "$aedebug" /v Debugger /t REG_SZ /d '' /f >/dev/null 2>&1 </dev/null
  fi
}

stop() {
  [ -d "$root" ] || return 0
  "$here/wine-arm64-run" --wine wineserver -k >/dev/null 2>&1 || true
  if findmnt -rn "$root$source_root" >/dev/null; then "${sudo_cmd[@]}" umount -l "$root$source_root"; fi
}

case "${1:-}" in
  setup) setup ;;
  start) start ;;
  stop) stop ;;
  --path) printf '%s\n' "$root" ;;
  *) echo "usage: bash scripts/arm64-wine.sh setup | start | stop | --path" >&2; exit 2 ;;
esac
