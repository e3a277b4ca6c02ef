#!/usr/bin/env python3
"""Prints the commands of one fenced block of a Markdown file, so that a test
runs what a reader copies and the two cannot drift apart.

A runnable block names itself after its language: ```sh first-run
Usage: doc_block.py <markdown file> <label>
"""
import sys


def labelled_blocks(lines):
    """Yields (label, body) for every fenced block whose info string is
    'sh <label>'."""
    label, body = None, []
    inside = False
    for line in lines:
        if line.startswith("```"):
            if inside:
                if label is not None:
                    yield label, "".join(body)
                label, body, inside = None, [], False
            else:
                words = line[3:].split()
                label = words[1] if len(words) == 2 and words[0] == "sh" else None
                inside = True
        elif inside:
            body.append(line)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: doc_block.py <markdown file> <label>")
    path, wanted = sys.argv[1], sys.argv[2]
    with open(path, encoding="utf-8") as text:
        found = [body for label, body in labelled_blocks(text) if label == wanted]
    if len(found) != 1:
        sys.exit(f"{path}: {len(found)} blocks labelled 'sh {wanted}', expected one")
    sys.stdout.write(found[0])


if __name__ == "__main__":
    main()
