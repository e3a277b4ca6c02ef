#!/usr/bin/env python3
"""Instructions of two runs by the object that executed them, and the
functions that make the difference.

    instructions_by_object.py FIRST_CALLGRIND_OUT SECOND_CALLGRIND_OUT [N]

The files come from valgrind --tool=callgrind. Counts are each function's
own instructions (not those of the functions it calls). Prints the counts
per object (the dynamic loader, the C library, the launcher's image ...) for
both runs, then the N functions (default 15) whose counts differ most.
"""
import re
import sys
from collections import Counter


def own_instructions(path):
    """{(object, function): instructions} from a callgrind output file."""
    names = {"ob": {}, "fn": {}}
    counts = Counter()
    current = {"ob": "?", "fn": "?"}
    after_calls = False

    def name_of(kind, text):
        # Names are compressed: "(12) name" the first time, "(12)" after.
        m = re.match(r"\((\d+)\)(?:\s+(.*))?$", text)
        if not m:
            return text
        if m.group(2) is not None:
            names[kind][m.group(1)] = m.group(2)
        return names[kind].get(m.group(1), text)

    with open(path) as profile:
        for line in profile:
            line = line.rstrip("\n")
            key, _, value = line.partition("=")
            if key in ("ob", "fn"):
                current[key] = name_of(key, value)
            elif key in ("cob", "cfn"):
                name_of(key[1:], value)
            elif key == "calls":
                after_calls = True  # the next cost line is the callee's
            elif line[:1].isdigit() or line[:1] in "+-*":
                if after_calls:
                    after_calls = False
                    continue
                fields = line.split()
                if len(fields) >= 2:
                    counts[(current["ob"].rsplit("/", 1)[-1], current["fn"])] += int(fields[1])
    return counts


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    first, second = own_instructions(sys.argv[1]), own_instructions(sys.argv[2])
    shown = int(sys.argv[3]) if len(sys.argv) == 4 else 15

    def by_object(counts):
        objects = Counter()
        for (obj, _), n in counts.items():
            objects[obj] += n
        return objects

    first_objects, second_objects = by_object(first), by_object(second)
    print(f"{'object':36s} {'first':>10s} {'second':>10s}")
    for obj in sorted(set(first_objects) | set(second_objects),
                      key=lambda o: -max(first_objects[o], second_objects[o])):
        print(f"{obj:36s} {first_objects[obj]:10d} {second_objects[obj]:10d}")
    print(f"{'total':36s} {sum(first.values()):10d} {sum(second.values()):10d}")
    print("\nfunctions that differ most (second - first):")
    difference = Counter()
    for key in set(first) | set(second):
        difference[key] = second[key] - first[key]
    for (obj, function), n in sorted(difference.items(), key=lambda kv: -abs(kv[1]))[:shown]:
        print(f"{n:+8d}  {obj:22s} {function[:90]}")


if __name__ == "__main__":
    main()
