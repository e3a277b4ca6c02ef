#!/usr/bin/env python3
"""Checks that every relative link in every Markdown file under a directory
resolves inside that directory: the file (or directory) exists there, and a
#fragment names a heading of the target document, as a Markdown renderer
makes heading anchors. Links with a scheme (https:, mailto:) are left alone.

Usage: check_markdown_links.py <directory>
Prints each broken link and exits with 1 if there is any."""

import re
import sys
from pathlib import Path

FENCE = re.compile(r"^\s*(```|~~~)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
INLINE_LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s.*)?$")
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def prose_lines(text):
    """The lines outside fenced code blocks, with their numbers."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield number, line


def slug(heading):
    """The anchor a renderer gives a heading: lower case, markup and
    punctuation other than '-' and '_' dropped, spaces made hyphens."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading)
    text = text.replace("`", "").lower()
    text = "".join(c for c in text if c.isalnum() or c in "-_ ")
    return text.replace(" ", "-")


def anchors(path):
    seen = {}
    result = set()
    for _, line in prose_lines(path.read_text(encoding="utf-8")):
        match = HEADING.match(line)
        if not match:
            continue
        base = slug(match.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        result.add(base if count == 0 else f"{base}-{count}")
    return result


def links(path):
    for number, line in prose_lines(path.read_text(encoding="utf-8")):
        reference = REFERENCE.match(line)
        if reference:
            yield number, reference.group(1)
            continue
        for match in INLINE_LINK.finditer(CODE_SPAN.sub("", line)):
            yield number, match.group(1)


def problems(root):
    root = root.resolve()
    for document in sorted(root.rglob("*.md")):
        for number, target in links(document):
            if SCHEME.match(target):
                continue
            where = f"{document.relative_to(root)}:{number}: {target}"
            path_part, _, fragment = target.partition("#")
            resolved = (document.parent / path_part).resolve() if path_part else document
            if resolved != root and root not in resolved.parents:
                yield f"{where}: leads out of the tree"
            elif not resolved.exists():
                yield f"{where}: no such file"
            elif fragment:
                if resolved.suffix != ".md" or not resolved.is_file():
                    yield f"{where}: a fragment on a file that is not Markdown"
                elif fragment not in anchors(resolved):
                    yield f"{where}: no heading with the anchor #{fragment}"


def main():
    if len(sys.argv) != 2 or not Path(sys.argv[1]).is_dir():
        sys.exit(__doc__)
    root = Path(sys.argv[1])
    found = list(problems(root))
    for problem in found:
        print(f"broken link: {problem}")
    documents = len(list(root.rglob("*.md")))
    if found:
        sys.exit(1)
    if documents == 0:
        sys.exit(f"no Markdown file under {root}")
    print(f"ok: every relative link in {documents} Markdown files resolves")


if __name__ == "__main__":
    main()
