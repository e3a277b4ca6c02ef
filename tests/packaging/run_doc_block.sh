# shellcheck shell=bash
# The one way a packaging check runs a document's command block. Sourced.
#
# run_doc_block <document> <label> [<folder>] [NAME=value...]
#   runs the document's `sh <label>` block as a reader runs it: the commands
#   as they stand (taken out by doc_block.py), in <folder> (else the current
#   one), with the variables the document's prose defines given as
#   NAME=value. Every block runs under bash -euo pipefail: a failed command,
#   an unset variable or a failed stage of a pipe stops it, as it would stop
#   a reader pasting it. Its streams are the caller's, its status is the
#   block's; a document without exactly one such block fails with a line
#   saying so.
#
# check_doc_commands.py counts a block as run by a test only where a test
# calls run_doc_block with the block's label written out, so the label is
# never built from a variable at a call that is the block's only run.
run_doc_block_source="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

run_doc_block() {
  local document="$1" label="$2" folder="$PWD" commands
  shift 2
  if [ "$#" -gt 0 ] && [[ "$1" != *=* ]]; then
    folder="$1"
    shift
  fi
  # Called from an `if` or before `||`, errexit is off in here: each step
  # says its own failure.
  commands="$(python3 "$run_doc_block_source/doc_block.py" "$document" "$label")" || return 1
  (cd "$folder" && env "$@" bash -euo pipefail -c "$commands" "$label")
}
