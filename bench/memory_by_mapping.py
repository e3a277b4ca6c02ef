#!/usr/bin/env python3
"""Where two processes' resident memory lies, by what is mapped.

    memory_by_mapping.py FIRST_SMAPS SECOND_SMAPS

Each file is a copy of /proc/<pid>/smaps taken at the start_service call
(the benchmark service writes it when BENCH_SMAPS_FILE is set). Prints the
resident KiB of each mapped file and of the anonymous memory, for both, and
the difference. A file-backed mapping is resident by whole pages, and the
kernel maps the pages of a file around the one touched (fault-around, 64 KiB
by default), so a larger image costs memory even where its code never runs.
"""
import re
import sys
from collections import Counter


def resident_by_mapping(path):
    resident = Counter()
    name = None
    with open(path) as smaps:
        for line in smaps:
            header = re.match(r"^[0-9a-f]+-[0-9a-f]+ (\S+) \S+ \S+ \S+\s*(.*)$", line)
            if header:
                perms, target = header.groups()
                target = target.rsplit("/", 1)[-1] or "(anonymous)"
                name = f"{target} {perms}"
            elif line.startswith("Rss:") and name is not None:
                resident[name] += int(line.split()[1])
    return resident


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    first, second = (resident_by_mapping(path) for path in sys.argv[1:])
    print(f"{'mapping':40s} {'first KiB':>10s} {'second KiB':>10s} {'difference':>10s}")
    for name in sorted(set(first) | set(second), key=lambda n: -(second[n] - first[n])):
        if first[name] or second[name]:
            print(f"{name:40s} {first[name]:10d} {second[name]:10d} {second[name] - first[name]:+10d}")
    total_first, total_second = sum(first.values()), sum(second.values())
    print(f"{'total':40s} {total_first:10d} {total_second:10d} {total_second - total_first:+10d}")


if __name__ == "__main__":
    main()
