#!/usr/bin/env bash
# The symbols zip on its own: the commands of its README, run as they stand
# from the unzipped symbols folder beside the unzipped runtime zip.
#   - `sh check-build-id` (`sh check-build-id-arm64` for the ARM64 exe)
#     finds the exe's build id in the symbol file, and fails for a symbol
#     file of another build;
#   - `sh name-frame` names a return address of the exe as the call it
#     returns from, with the function that holds the call last;
#   - `sh exe-range` gives the exe's range, which the service library's
#     image lies outside of;
#   - and the symbol file names the exe's entry point.
# The blocks run with each tool prefix that the README gives for the exe:
# the build's own tools', and for ARM64 also Debian's `llvm` (`llvm-`,
# LLVM 14 on Debian 12, older than the compiler's 19).
# Usage: check_symbols.sh <work dir> <source dir> <unzipped runtime zip>
#          <unzipped symbols zip> <objdump> <addr2line>
#          <image format: pei-i386 | pei-x86-64 | coff-arm64>
set -euo pipefail
work="$1"
source_dir="$2"
deployed="$3"
symbols="$4"
objdump="$5"
addr2line="$6"
format="$7"
fail() { echo "FAIL: $*"; exit 1; }
# The tools' prefix, from where objdump lies: the ARM64 toolchain's are
# links to LLVM's, /usr/lib/llvm-19/bin/llvm-*, the prefix the README names
# (its llvm-addr2line is itself a link, to llvm-symbolizer).
tools="$(readlink -f "$objdump")"
tools="${tools%objdump}"
prefixes=("$tools")
# The build id's line of the README's check, for this exe.
id_line='exe:     \(format RSDS signature [0-9a-f]{32} age 1 pdb \(none\)\)'
if [ "$format" = coff-arm64 ]; then
  command -v llvm-readobj >/dev/null || fail "no llvm-readobj: Debian's llvm (scripts/setup.sh installs it)"
  prefixes+=(llvm-)
  # LLVM 19 prints the GUID as a GUID, LLVM 14 as its bytes.
  id_line='exe:     PDBGUID:(\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}|\([0-9A-F]{32}\))PDBAge:1'
fi
headers="$("$objdump" -p "$deployed/tovel_mira.exe")"
image_base="0x$(awk '$1 == "ImageBase" { print $2 }' <<<"$headers")"

# shellcheck source=tests/packaging/run_doc_block.sh
source "$source_dir/tests/packaging/run_doc_block.sh"

echo "--- the symbol file names the exe's functions"
# The entry point is an offset every exe has; no return address, so it is
# looked up as it is.
entry="$(awk '$1 == "AddressOfEntryPoint" { print $2 }' <<<"$headers")"
address="$(printf '0x%x' $((image_base + 0x$entry)))"
named="$("$addr2line" -f -e "$symbols/tovel_mira.exe.debug" "$address" | head -1)"
[ -n "$named" ] && [ "$named" != "??" ] || fail "the symbol file does not name $address (exe+0x$entry)"

# Another build's symbol file: this one with a byte of its build id changed.
other="$work/other-build"
rm -rf "$other"
mkdir "$other"
cp "$symbols/tovel_mira.exe.debug" "$other/"
python3 - "$other/tovel_mira.exe.debug" <<'PYTHON'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
record = data.find(b"RSDS")
assert record >= 0 and data.find(b"RSDS", record + 1) < 0, "not one RSDS record"
data[record + 4] ^= 0xFF  # the first byte of the signature
open(path, "wb").write(data)
PYTHON

# A real return address: the instruction after a call in the exe (`call`
# on x86, `bl` or `blr` on ARM64). Of those, one where the call lies in a
# function inlined into another, and where the return address itself names
# another place than the call (the call ends a line), so that the output
# shows both of the README's rules: one byte is subtracted, and the function
# holding the call comes last.
"$objdump" -d --no-show-raw-insn "$deployed/tovel_mira.exe" >"$work/disassembly.txt"
read -r call ret < <(python3 - "$work/disassembly.txt" "$addr2line" \
  "$symbols/tovel_mira.exe.debug" <<'PYTHON'
import re, subprocess, sys
disassembly, addr2line, debug = sys.argv[1:]
instruction = re.compile(r"^\s*([0-9a-f]+):\s+(\S+)")
calls, previous = [], None
for line in open(disassembly):
    match = instruction.match(line)
    if not match:
        continue
    address = int(match.group(1), 16)
    if previous is not None:
        calls.append((previous, address))
    mnemonic = match.group(2)
    previous = address if mnemonic.startswith("call") or mnemonic in ("bl", "blr") else None

def located(addresses):
    """addr2line -a -f -i: per address, its (function, place) pairs."""
    text = subprocess.run([addr2line, "-a", "-f", "-i", "-e", debug] + [hex(a) for a in addresses],
                          capture_output=True, text=True, check=True).stdout.split("\n")
    blocks, current = [], None
    for line in text:
        if line.startswith("0x"):
            current = []
            blocks.append(current)
        elif line and current is not None:
            current.append(line)
    return [list(zip(block[0::2], block[1::2])) for block in blocks]

for (call, ret), at_call, at_ret in zip(calls, located([c for c, _ in calls]),
                                        located([r for _, r in calls])):
    if len(at_call) >= 2 and at_call[0][0] not in ("??", at_call[-1][0]) and at_call != at_ret:
        print(hex(call), hex(ret))
        break
PYTHON
) || true  # read fails when no line comes: the check below says why
[ -n "${ret:-}" ] || fail "no call in the exe at an inlined function that ends a line"
offset="$(printf '0x%x' $((ret - image_base)))"
"$addr2line" -f -i -e "$symbols/tovel_mira.exe.debug" "$call" | c++filt >"$work/at-call.out"
# The function that holds the call: of the symbol table's functions (type
# 20 in objdump's listing), the last at or below its address (which nm
# gives, where objdump gives an offset into the section).
holder="$(python3 - "$call" <("$objdump" -t "$symbols/tovel_mira.exe.debug") <("${tools}nm" "$symbols/tovel_mira.exe.debug") <<'PYTHON'
import re, sys
call = int(sys.argv[1], 16)
functions = {line.split()[-1] for line in open(sys.argv[2]) if re.search(r"\(ty +20\)", line)}
best = (-1, "")
for line in open(sys.argv[3]):
    words = line.split()
    if len(words) == 3 and words[2] in functions and best[0] < int(words[0], 16) <= call:
        best = (int(words[0], 16), words[2])
print(best[1])
PYTHON
)"
[ -n "$holder" ] || fail "no function in the symbol table holds $call"

# The README's build-id check for this exe, in <folder>, with the tool
# prefix <tools>.
check_build_id() {
  if [ "$format" = coff-arm64 ]; then
    run_doc_block "$symbols/README.md" check-build-id-arm64 "$1" RUNTIME="$deployed" TOOLS="$2"
  else
    run_doc_block "$symbols/README.md" check-build-id "$1" RUNTIME="$deployed" TOOLS="$2"
  fi
}

# The README's blocks run in the unzipped symbols folder (or a copy of its
# file), with the variables the README defines.
for prefix in "${prefixes[@]}"; do
  names=(RUNTIME="$deployed" TOOLS="$prefix")

  echo "--- the README, TOOLS=$prefix: is this the exe's symbol file?"
  check_build_id "$symbols" "$prefix" >"$work/check-build-id.out" 2>&1 \
    || fail "the exe's own symbol file was taken for another build's: $(cat "$work/check-build-id.out")"
  grep -qxE "$id_line" "$work/check-build-id.out" \
    || fail "no build id in the exe: $(cat "$work/check-build-id.out")"
  if check_build_id "$other" "$prefix" >"$work/check-build-id.out" 2>&1; then
    fail "another build's symbol file was taken for the exe's: $(cat "$work/check-build-id.out")"
  fi
  if grep -q "the symbol file is the exe's" "$work/check-build-id.out"; then
    fail "the check printed a match for another build's symbol file"
  fi

  echo "--- the README, TOOLS=$prefix: naming a frame"
  run_doc_block "$symbols/README.md" name-frame "$symbols" "${names[@]}" OFFSET="$offset" \
    >"$work/name-frame.out" 2>&1 || fail "the frame exe+$offset was not named: $(cat "$work/name-frame.out")"
  cmp -s "$work/name-frame.out" "$work/at-call.out" \
    || fail "the return address $ret was named:
$(cat "$work/name-frame.out")
not as the call at $call:
$(cat "$work/at-call.out")"
  # The last pair is the function that holds the call.
  lines="$(wc -l <"$work/name-frame.out")"
  [ "$lines" -ge 4 ] || fail "no inlined function at $call: $(cat "$work/name-frame.out")"
  outermost="$(tail -2 "$work/name-frame.out" | head -1)"
  # 32-bit x86 names carry a leading underscore in the symbol table.
  [ "$outermost" = "$(c++filt <<<"$holder")" ] || [ "$outermost" = "$(c++filt <<<"${holder#_}")" ] \
    || fail "the last pair names $outermost, but $holder holds the call at $call"
  [ "$(head -1 "$work/name-frame.out")" != "$outermost" ] || fail "the first pair is not the inlined function"

  echo "--- the README, TOOLS=$prefix: the exe's range under Wine"
  run_doc_block "$symbols/README.md" exe-range "$symbols" "${names[@]}" >"$work/exe-range.out" 2>&1 || fail "exe-range failed: $(cat "$work/exe-range.out")"
  base="0x$(awk '$1 == "ImageBase" { print $2 }' "$work/exe-range.out")"
  size="0x$(awk '$1 == "SizeOfImage" { print $2 }' "$work/exe-range.out")"
  [ "$((base))" -eq "$((image_base))" ] && [ "$((size))" -gt 0 ] \
    || fail "exe-range printed: $(cat "$work/exe-range.out")"
  [ "$((ret))" -ge "$((base))" ] && [ "$((ret))" -lt "$((base + size))" ] || fail "the exe's frame $ret lies outside its range"
  sample_base="0x$("$objdump" -p "$deployed/sample/tovel_mira.dll" | awk '$1 == "ImageBase" { print $2 }')"
  [ "$((sample_base))" -ge "$((base + size))" ] || [ "$((sample_base))" -lt "$((base))" ] \
    || fail "the service library's base $sample_base lies in the exe's range"
done

echo "ok: the symbol file matches the exe; exe+0x$entry is $named; $ret is the call in $outermost"
