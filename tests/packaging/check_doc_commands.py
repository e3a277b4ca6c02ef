#!/usr/bin/env python3
"""Checks that every command a shipped Markdown file shows is either run by
a test or says why it cannot be run here. Every fenced block names what it
holds in its info string:

  sh <label>          shell commands for Linux (natively or under Wine); a
                      test runs exactly this block: a shell script under the
                      tests directory calls run_doc_block (run_doc_block.sh)
                      with the document's file name and the label written
                      out, as in run_doc_block "$kit/README.md" build-sample
  bat, powershell     commands for Windows only; the text just before the
                      block (its paragraph) says "Windows only" and why
  text                output, a listing or a file's contents
  c, cpp, cmake,      code
  rust, toml

Usage: check_doc_commands.py <tests directory> <directory>...
Prints each block that breaks the rule and exits with 1 if there is any."""

import re
import shlex
import sys
from pathlib import Path

FENCE = re.compile(r"^(```|~~~)(.*)$")
WINDOWS_ONLY = re.compile(r"windows only", re.IGNORECASE)
CODE = {"text", "c", "cpp", "cmake", "rust", "toml"}
WINDOWS = {"bat", "powershell"}
LABEL = re.compile(r"[A-Za-z0-9_.-]+")
DOCUMENT = re.compile(r"[A-Za-z0-9_.-]+\.md")
RUNNER = "run_doc_block"
# <<WORD, <<-WORD, <<'WORD', <<"WORD"; not a here-string (<<<).
HERE_DOCUMENT = re.compile(r"(?<!<)<<(-?)\s*(['\"]?)([A-Za-z_][A-Za-z0-9_]*)\2")


def commands(text):
    """The words of each line of a shell script, continued lines joined,
    with the shell's operators ((, ), &&, ;, >) words of their own and a
    comment dropped. The lines of a here-document are its text, no command
    of the script's; so is a line the shell's quoting rules cannot split."""
    ends = []  # the here-documents that the lines so far have opened: (word, <<-)
    for line in text.replace("\\\n", " ").splitlines():
        if ends:
            word, dash = ends[0]
            if (line.lstrip("\t") if dash else line) == word:
                ends.pop(0)
            continue
        ends += [(match.group(3), match.group(1) == "-") for match in HERE_DOCUMENT.finditer(line)]
        lexer = shlex.shlex(line, posix=True, punctuation_chars=True)
        lexer.whitespace_split = True
        lexer.commenters = ""  # ${#list[@]} is no comment: only a word that starts with #
        try:
            words = list(lexer)
        except ValueError:
            continue
        comment = next((at for at, word in enumerate(words) if word.startswith("#")), len(words))
        yield words[:comment]


def blocks_run_by_tests(tests):
    """(document file name, label) for every call of run_doc_block in the
    tests' shell scripts whose document name and label are written out. A
    label made from a variable, or a word of a test that no call passes,
    does not count: no test could be seen to run it."""
    run = set()
    for path in sorted(tests.rglob("*.sh")):
        for words in commands(path.read_text(encoding="utf-8", errors="replace")):
            for at, word in enumerate(words[:-2]):
                if word != RUNNER:
                    continue
                document = words[at + 1].replace("\\", "/").rsplit("/", 1)[-1]
                label = words[at + 2]
                if DOCUMENT.fullmatch(document) and LABEL.fullmatch(label):
                    run.add((document, label))
    return run


def blocks(text):
    """(line number, info words, the paragraph before) for every fenced
    block."""
    lines = text.splitlines()
    inside = False
    for number, line in enumerate(lines, 1):
        fence = FENCE.match(line)
        if not fence:
            continue
        if inside:
            inside = False
            continue
        inside = True
        before = []
        for previous in reversed(lines[: number - 1]):
            if not previous.strip():
                if before:
                    break
                continue
            before.append(previous)
        yield number, fence.group(2).split(), " ".join(reversed(before))


def problems(path, run_blocks):
    for number, info, before in blocks(path.read_text(encoding="utf-8")):
        where = f"{path}:{number}"
        kind = info[0] if info else ""
        if kind == "sh":
            if len(info) != 2:
                yield f"{where}: a shell block needs a label (```sh <label>) that a test runs"
            elif (path.name, info[1]) not in run_blocks:
                yield f"{where}: no test runs the block labelled '{info[1]}' ({RUNNER} {path.name} {info[1]})"
        elif kind in WINDOWS:
            if not WINDOWS_ONLY.search(before):
                yield f"{where}: a {kind} block must follow text saying it is for Windows only, and why"
        elif kind not in CODE:
            yield f"{where}: the block says not what it holds (```{' '.join(info)}); " \
                  f"use sh <label>, bat, powershell, {', '.join(sorted(CODE))}"


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: check_doc_commands.py <tests directory> <directory>...")
    run_blocks = blocks_run_by_tests(Path(sys.argv[1]))
    found = [problem
             for directory in sys.argv[2:]
             for path in sorted(Path(directory).rglob("*.md"))
             for problem in problems(path, run_blocks)]
    for problem in found:
        print(problem)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
