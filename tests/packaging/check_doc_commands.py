#!/usr/bin/env python3
"""Checks that every command a shipped Markdown file shows is either run by
a test or says why it cannot be run here. Every fenced block names what it
holds in its info string:

  sh <label>          shell commands for Linux (natively or under Wine); a
                      test runs exactly this block, taken out of the file
                      with doc_block.py and the label, which must appear in
                      a test under the tests directory that uses doc_block.py
  bat, powershell     commands for Windows only; the text just before the
                      block (its paragraph) says "Windows only" and why
  text                output, a listing or a file's contents
  c, cpp, cmake       code

Usage: check_doc_commands.py <tests directory> <directory>...
Prints each block that breaks the rule and exits with 1 if there is any."""

import re
import sys
from pathlib import Path

FENCE = re.compile(r"^(```|~~~)(.*)$")
WINDOWS_ONLY = re.compile(r"windows only", re.IGNORECASE)
CODE = {"text", "c", "cpp", "cmake"}
WINDOWS = {"bat", "powershell"}
LABEL = re.compile(r"[A-Za-z0-9_.-]+")


def labels_run_by_tests(tests):
    """Every word of the tests that take blocks out of the documents with
    doc_block.py (often through a function of their own, so the label need
    not stand on the same line)."""
    words = set()
    for path in tests.rglob("*"):
        if path.suffix not in {".sh", ".py", ".cpp"} or path.name == "doc_block.py" or not path.is_file():
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        if "doc_block.py" in text:
            words.update(LABEL.findall(text))
    return words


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


def problems(path, run_labels):
    for number, info, before in blocks(path.read_text(encoding="utf-8")):
        where = f"{path}:{number}"
        kind = info[0] if info else ""
        if kind == "sh":
            if len(info) != 2:
                yield f"{where}: a shell block needs a label (```sh <label>) that a test runs"
            elif info[1] not in run_labels:
                yield f"{where}: no test runs the block labelled '{info[1]}'"
        elif kind in WINDOWS:
            if not WINDOWS_ONLY.search(before):
                yield f"{where}: a {kind} block must follow text saying it is for Windows only, and why"
        elif kind not in CODE:
            yield f"{where}: the block says not what it holds (```{' '.join(info)}); " \
                  f"use sh <label>, bat, powershell, {', '.join(sorted(CODE))}"


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: check_doc_commands.py <tests directory> <directory>...")
    run_labels = labels_run_by_tests(Path(sys.argv[1]))
    found = [problem
             for directory in sys.argv[2:]
             for path in sorted(Path(directory).rglob("*.md"))
             for problem in problems(path, run_labels)]
    for problem in found:
        print(problem)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
