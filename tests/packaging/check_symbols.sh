#!/usr/bin/env bash
# The symbols zip on its own: the commands of its README, run as they stand
# from the unzipped symbols folder beside the unzipped runtime zip.
#   - `sh check-build-id` finds the exe's build id in the symbol file, and
#     fails for a symbol file of another build;
#   - `sh name-frame` names a return address of the exe as the call it
#     returns from, with the function that holds the call last;
#   - `sh exe-range` gives the exe's range, which the service library's
#     image lies outside of;
#   - and the symbol file names the exe's entry point.
# Usage: check_symbols.sh <work dir> <source dir> <unzipped runtime zip>
#          <unzipped symbols zip> <objdump> <addr2line>
set -euo pipefail
work="$1"
source_dir="$2"
deployed="$3"
symbols="$4"
objdump="$5"
addr2line="$6"
fail() { echo "FAIL: $*"; exit 1; }
tools="${addr2line%addr2line}"
headers="$("$objdump" -p "$deployed/tovel_mira.exe")"
image_base="0x$(awk '$1 == "ImageBase" { print $2 }' <<<"$headers")"

# shellcheck source=tests/packaging/run_doc_block.sh
source "$source_dir/tests/packaging/run_doc_block.sh"
# The README's blocks run in the unzipped symbols folder (or a copy of its
# file), with the variables the README defines.
names=(RUNTIME="$deployed" TOOLS="$tools")

echo "--- the symbol file names the exe's functions"
# The entry point is an offset every exe has; no return address, so it is
# looked up as it is.
entry="$(awk '$1 == "AddressOfEntryPoint" { print $2 }' <<<"$headers")"
address="$(printf '0x%x' $((image_base + 0x$entry)))"
named="$("$addr2line" -f -e "$symbols/tovel_mira.exe.debug" "$address" | head -1)"
[ -n "$named" ] && [ "$named" != "??" ] || fail "the symbol file does not name $address (exe+0x$entry)"

echo "--- the README: is this the exe's symbol file?"
run_doc_block "$symbols/README.md" check-build-id "$symbols" "${names[@]}" >"$work/check-build-id.out" 2>&1 \
  || fail "the exe's own symbol file was taken for another build's: $(cat "$work/check-build-id.out")"
grep -qx "exe:     (format RSDS signature [0-9a-f]\{32\} age 1 pdb (none))" "$work/check-build-id.out" \
  || fail "no build id in the exe: $(cat "$work/check-build-id.out")"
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
if run_doc_block "$symbols/README.md" check-build-id "$other" "${names[@]}" >"$work/check-build-id.out" 2>&1; then
  fail "another build's symbol file was taken for the exe's: $(cat "$work/check-build-id.out")"
fi
if grep -q "the symbol file is the exe's" "$work/check-build-id.out"; then
  fail "the check printed a match for another build's symbol file"
fi

echo "--- the README: naming a frame"
# A real return address: the instruction after a call in the exe. Of those,
# one where the call lies in a function inlined into another, and where the
# return address itself names another place than the call (the call ends a
# line), so that the output shows both of the README's rules: one byte is
# subtracted, and the function holding the call comes last.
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
    previous = address if match.group(2).startswith("call") else None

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
)
[ -n "${ret:-}" ] || fail "no call in the exe at an inlined function that ends a line"
run_doc_block "$symbols/README.md" name-frame "$symbols" "${names[@]}" OFFSET="$(printf '0x%x' $((ret - image_base)))" \
  >"$work/name-frame.out" 2>&1 || fail "the frame exe+$(printf '0x%x' $((ret - image_base))) was not named: $(cat "$work/name-frame.out")"
"$addr2line" -f -i -e "$symbols/tovel_mira.exe.debug" "$call" | c++filt >"$work/at-call.out"
cmp -s "$work/name-frame.out" "$work/at-call.out" \
  || fail "the return address $ret was named:
$(cat "$work/name-frame.out")
not as the call at $call:
$(cat "$work/at-call.out")"
# The last pair is the function that holds the call: of the symbol table's
# functions (type 20 in objdump's listing), the last at or below its
# address (which nm gives, where objdump gives an offset into the section).
holder="$(python3 - "$call" <("$objdump" -t "$symbols/tovel_mira.exe.debug") <("${tools}nm" "$symbols/tovel_mira.exe.debug") <<'PYTHON'
import sys
call = int(sys.argv[1], 16)
functions = {line.split()[-1] for line in open(sys.argv[2]) if "(ty   20)" in line}
best = (-1, "")
for line in open(sys.argv[3]):
    words = line.split()
    if len(words) == 3 and words[2] in functions and best[0] < int(words[0], 16) <= call:
        best = (int(words[0], 16), words[2])
print(best[1])
PYTHON
)"
[ -n "$holder" ] || fail "no function in the symbol table holds $call"
lines="$(wc -l <"$work/name-frame.out")"
[ "$lines" -ge 4 ] || fail "no inlined function at $call: $(cat "$work/name-frame.out")"
outermost="$(tail -2 "$work/name-frame.out" | head -1)"
# 32-bit x86 names carry a leading underscore in the symbol table.
[ "$outermost" = "$(c++filt <<<"$holder")" ] || [ "$outermost" = "$(c++filt <<<"${holder#_}")" ] \
  || fail "the last pair names $outermost, but $holder holds the call at $call"
[ "$(head -1 "$work/name-frame.out")" != "$outermost" ] || fail "the first pair is not the inlined function"

echo "--- the README: the exe's range under Wine"
run_doc_block "$symbols/README.md" exe-range "$symbols" "${names[@]}" >"$work/exe-range.out" 2>&1 || fail "exe-range failed: $(cat "$work/exe-range.out")"
base="0x$(awk '$1 == "ImageBase" { print $2 }' "$work/exe-range.out")"
size="0x$(awk '$1 == "SizeOfImage" { print $2 }' "$work/exe-range.out")"
[ "$((base))" -eq "$((image_base))" ] && [ "$((size))" -gt 0 ] \
  || fail "exe-range printed: $(cat "$work/exe-range.out")"
[ "$((ret))" -ge "$((base))" ] && [ "$((ret))" -lt "$((base + size))" ] || fail "the exe's frame $ret lies outside its range"
sample_base="0x$("$objdump" -p "$deployed/sample/tovel_mira.dll" | awk '$1 == "ImageBase" { print $2 }')"
[ "$((sample_base))" -ge "$((base + size))" ] || [ "$((sample_base))" -lt "$((base))" ] \
  || fail "the service library's base $sample_base lies in the exe's range"

echo "ok: the symbol file matches the exe; exe+0x$entry is $named; $ret is the call in $outermost"
