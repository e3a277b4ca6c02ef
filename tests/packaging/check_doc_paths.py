#!/usr/bin/env python3
"""Checks that every path the Markdown files under an unzipped kit name, in
prose code spans and in code blocks alike, is a file or directory that the
kit holds: a reader who has only the zip must find what the text points at.
Markdown links are check_markdown_links.py's.

A word counts as a path into the kit when it is relative and
  - starts with a top directory of the kit, or with one of the source
    repository's (cmake/, scripts/, build/, tests/, examples/, ...): a
    repository path that no zip holds is the fault this catches; or
  - is rooted at the SDK's folder as the documents write it, $SDK/...,
    "$SDK/...", ${SDK}/..., %SDK%\\... or <sdk>/...: it must then be in
    the SDK tree (--sdk, else the checked tree itself), where a variable
    further on ($TARGET.cmake) stands for any name; or
  - ends in .md: the name of another shipped document.
It must exist relative to the kit's top or to the document's own folder.
Everything else is the reader's own and is left alone: absolute paths
(/..., C:\\..., %LOCALAPPDATA%\\...), URLs, and relative paths under a
folder of the reader's (my_service/build/tovel_mira.dll).

Usage: check_doc_paths.py <unzipped kit> [--sdk <unzipped SDK>]
Prints each path that is not there and exits with 1 if there is any."""

import argparse
import re
import sys
from pathlib import Path

# The source repository's top directories besides the kit's own.
REPOSITORY_TOPS = {
    "bench", "build", "cmake", "docs", "examples", "fuzz", "include", "lib",
    "packaging", "sample", "scripts", "share", "src", "tests",
}
SDK_ROOT = re.compile(r"""^(?:\$SDK|\$\{SDK\}|%SDK%|<sdk>)"?[/\\]""")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
INCLUDE_OPTION = re.compile(r"^[-/]I")
VARIABLE = re.compile(r"\$\{?\w+\}?|%\w+%|<[^<>/]+>")
FENCE = re.compile(r"^\s*(```|~~~)")
# What surrounds a path in a sentence or a command, not part of it.
EDGE = "\"'`,;:()[]{}|*"


def words(text):
    """(line number, word) for every word in code spans and code blocks."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        pieces = [line] if fenced else [match.group(2) for match in CODE_SPAN.finditer(line)]
        for piece in pieces:
            for word in re.split(r"\s+|=", piece):
                if word:
                    yield number, word


def named_path(word, tops):
    """('sdk' or 'kit', the relative path) for a word that names a path into
    a kit, None for anything else."""
    word = INCLUDE_OPTION.sub("", word.lstrip(EDGE)).lstrip(EDGE)
    rooted = SDK_ROOT.match(word)
    if rooted:
        rest = word[rooted.end():].strip(EDGE).replace("\\", "/")
        return "sdk", rest.rstrip(".")
    word = word.strip(EDGE).rstrip(".")
    if not word or "://" in word or "<" in word or "$" in word or "%" in word:
        return None
    path = word.replace("\\", "/")
    first = path.split("/", 1)[0]
    if "/" in path and first in tops:
        return "kit", path
    if "/" not in path and path.endswith(".md"):
        return "kit", path
    return None


def exists(base, path):
    """Whether base holds path, where a shell variable or a <placeholder>
    in it ("$SDK/.../$TARGET.cmake") stands for any name."""
    pattern = VARIABLE.sub("*", path)
    if pattern == path:
        return (base / path).exists()
    return any(base.glob(pattern))


def problems(root, sdk):
    tops = REPOSITORY_TOPS | {entry.name for entry in root.iterdir() if entry.is_dir()}
    for document in sorted(root.rglob("*.md")):
        for number, word in words(document.read_text(encoding="utf-8")):
            named = named_path(word, tops)
            if named is None:
                continue
            tree, path = named
            path = path.partition("#")[0]  # docs/logging.md#write: the file must exist
            bases = [sdk] if tree == "sdk" else [root, document.parent]
            if not any(exists(base, path) for base in bases):
                where = "the SDK" if tree == "sdk" else "the kit"
                yield f"{document.relative_to(root)}:{number}: {word}: not in {where}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("kit", type=Path, help="the unzipped kit whose documents are checked")
    parser.add_argument("--sdk", type=Path, help="the unzipped SDK that $SDK/... paths lead into")
    arguments = parser.parse_args()
    root = arguments.kit.resolve()
    sdk = (arguments.sdk or arguments.kit).resolve()
    if not root.is_dir() or not sdk.is_dir():
        sys.exit(__doc__)
    found = list(problems(root, sdk))
    for problem in found:
        print(f"missing path: {problem}")
    if found:
        sys.exit(1)
    documents = len(list(root.rglob("*.md")))
    if documents == 0:
        sys.exit(f"no Markdown file under {root}")
    print(f"ok: every path named in {documents} Markdown files is in the kit")


if __name__ == "__main__":
    main()
