#!/usr/bin/env python3
"""The Rust service of the kit under Wine, a table of rows: its DLL, as
tovel_mira.dll beside a copy of the 64-bit launcher, with its records
through the launcher's filter and line format (TOVEL_MIRA_LOG unset, off, the
service's target at trace, a pattern), its heartbeats in <root>\\heartbeat.log,
a panic on its thread and in start_service (one ERROR record, then status
101), and a host without the launcher's log API (the baseline launcher of
bench/), where the records go to standard error unfiltered. Rows run at
once, each with a folder of its own.

Usage: rust_service_rows.py --source DIR --work DIR --dll DLL --launcher EXE
                            --host-without-api EXE --wine-run SCRIPT
"""

import argparse
import os
import shutil
import subprocess
import sys
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path

# Generous bound for one row on a loaded machine.
EVENTUALLY = 120
# How long a service that has written its panic's record has to end the
# process.
EXIT_WITHIN = 10
# How long a running service is left to write what it must not, once it has
# written what it owes.
STILL_RUNNING_FOR = 1.5
PANIC_STATUS = 101


def fail(message):
    sys.exit(f"FAIL: {message}")


def windows_path(path):
    """The path under Wine's drive Z:, which is the Unix root."""
    return "Z:" + str(path).replace("/", "\\")


def panic_place(source, relative, message):
    """file:line:column of the panic! that raises `message`, as Rust reports it."""
    lines = (source / relative).read_text(encoding="utf-8").splitlines()
    for number, line in enumerate(lines, 1):
        if f'panic!("{message}")' in line:
            return f"{relative}:{number}:{len(line) - len(line.lstrip()) + 1}"
    fail(f"no panic!(\"{message}\") in {relative}")


@dataclass
class Row:
    name: str
    log: str = None  # TOVEL_MIRA_LOG, unset when None
    panic: str = None  # RUST_SERVICE_PANIC
    backtrace: bool = False  # RUST_BACKTRACE=1
    host: str = "launcher"  # or "without_api"
    # Lines before the heartbeats' records; in them {root} is the root as
    # the service sees it.
    head: list = field(default_factory=list)
    # The record of heartbeat k, or None where the row's filter hides it.
    beat: object = lambda k: None
    beats: int = 3  # heartbeats to wait for in a running row
    status: int = None  # the exit status of a row whose service ends the process
    file_beats: int = None  # exactly this many heartbeats in the file, when the process ended


def rows(source):
    info = "INFO [rust_service::heartbeat] version 1.0: a heartbeat a second in {root}\\heartbeat.log"
    worker_panic = panic_place(source, "src/heartbeat.rs", "the heartbeat thread panics on request")
    start_panic = panic_place(source, "src/lib.rs", "start_service panics on request")

    def trace(k):
        return f"TRACE [rust_service::heartbeat] heartbeat {k}"

    ending = f"the service ends the process with status {PANIC_STATUS}"
    return [
        Row("TOVEL_MIRA_LOG unset: info and above", head=[info]),
        Row("off: nothing, and the service runs", log="off"),
        Row("the service's target at trace: every record", log="rust_service=trace",
            head=["DEBUG [rust_service] root {root}, version 1.0", info], beat=trace),
        Row("a pattern: two heartbeats' records", log="rust_service=trace/heartbeat [23]$", beats=3,
            beat=lambda k: trace(k) if k in (2, 3) else None),
        Row("a panic on the heartbeat thread", panic="worker", status=PANIC_STATUS, file_beats=1,
            head=[info, f"ERROR [rust_service] thread 'heartbeat' panicked at "
                        f"'the heartbeat thread panics on request', {worker_panic}: {ending}"]),
        # Rust's own report after the record; the stripped DLL names no frame.
        Row("a panic with RUST_BACKTRACE=1", panic="worker", backtrace=True, status=PANIC_STATUS, file_beats=1,
            head=[info, f"ERROR [rust_service] thread 'heartbeat' panicked at "
                        f"'the heartbeat thread panics on request', {worker_panic}: {ending}",
                  f"thread 'heartbeat' panicked at 'the heartbeat thread panics on request', {worker_panic}",
                  "stack backtrace:",
                  "note: Some details are omitted, run with `RUST_BACKTRACE=full` for a verbose backtrace."]),
        Row("a panic in start_service", panic="start", status=PANIC_STATUS, file_beats=0,
            head=[f"ERROR [rust_service] thread '<unnamed>' panicked at "
                  f"'start_service panics on request', {start_panic}: {ending}"]),
        # The baseline launcher passes "." (its working directory) and Unknown.
        Row("a host without the log API: standard error, up to info", host="without_api",
            log="rust_service=trace", beats=0,
            head=["INFO [rust_service::heartbeat] version Unknown: a heartbeat a second in .\\heartbeat.log"]),
    ]


def lines_of(path):
    return path.read_text(encoding="utf-8", errors="replace").splitlines() if path.exists() else []


def run_row(options, work, dll, index, row):
    """Returns what is wrong with the row, or None."""
    folder = work / f"row{index}"
    folder.mkdir()
    exe = folder / "tovel_mira.exe"
    shutil.copy(options.launcher if row.host == "launcher" else options.host_without_api, exe)
    shutil.copy(dll, folder / "tovel_mira.dll")
    root = folder / "root"
    if row.host == "launcher":
        heartbeat_file = root / "heartbeat.log"
        arguments = ["--root", windows_path(root), "--version", "1.0"]
        shown_root = windows_path(root)
    else:
        heartbeat_file = None  # the row's folder: the host passes "."
        arguments = []
        shown_root = "."
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("TOVEL_MIRA_LOG", "RUST_SERVICE_PANIC", "RUST_BACKTRACE")}
    if row.log is not None:
        environment["TOVEL_MIRA_LOG"] = row.log
    if row.panic is not None:
        environment["RUST_SERVICE_PANIC"] = row.panic
    if row.backtrace:
        environment["RUST_BACKTRACE"] = "1"
    err = folder / "err.txt"
    with open(err, "wb") as stream:
        process = subprocess.Popen([options.wine_run, exe, *arguments], cwd=folder, env=environment,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stream)
    try:
        deadline = time.monotonic() + EVENTUALLY
        head = [line.format(root=shown_root) for line in row.head]
        settled = None
        while process.poll() is None and time.monotonic() < deadline:
            # A running service has written what it owes once its heartbeats
            # are in the file: its first records come before them. Without the
            # file, and for a service that ends, its first lines tell.
            if row.status is None and heartbeat_file:
                owed = len(lines_of(heartbeat_file)) > row.beats
            else:
                owed = lines_of(err)[: len(head)] == head
            if owed:
                settled = settled or time.monotonic()
                if time.monotonic() - settled >= (EXIT_WITHIN if row.status is not None else STILL_RUNNING_FOR):
                    break
            time.sleep(0.1)
        status = process.poll()
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    beats = len(lines_of(heartbeat_file)) if heartbeat_file else 0
    got = lines_of(err)
    if row.status is not None:
        if status != row.status:
            return f"status {status}, expected {row.status}; standard error: {got}"
        if beats != row.file_beats:
            return f"{beats} heartbeats in the file, expected {row.file_beats}"
        expected = [head]
    else:
        if status is not None:
            return f"the launcher ended with status {status}; standard error: {got}"
        if heartbeat_file and beats <= row.beats:
            return f"only {beats} heartbeats in {EVENTUALLY} s; standard error: {got}"
        # Heartbeat k's record follows its line in the file: the last may
        # not be written yet.
        expected = [head + [row.beat(k) for k in range(1, last + 1) if row.beat(k) is not None]
                    for last in (max(beats - 1, 0), beats)]
    wanted = [f"heartbeat 1.0 {k}" for k in range(1, beats + 1)]
    if heartbeat_file and lines_of(heartbeat_file) != wanted:
        return f"the heartbeat file holds {lines_of(heartbeat_file)}"
    if got not in expected:
        return "standard error holds\n    " + "\n    ".join(got) + "\n  expected\n    " + \
               "\n    ".join(expected[-1])
    return None


def main():
    parser = argparse.ArgumentParser()
    for name in ("source", "work", "dll", "launcher", "host-without-api", "wine-run"):
        parser.add_argument(f"--{name}", type=lambda text: Path(text).resolve(), required=True)
    options = parser.parse_args()
    work = options.work
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)

    table = rows(options.source)
    results = ["not run"] * len(table)

    def run(index):
        try:
            results[index] = run_row(options, work, options.dll, index, table[index])
        except Exception as error:  # the row fails, not its thread alone
            results[index] = f"{type(error).__name__}: {error}"

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(table))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    failed = 0
    for row, problem in zip(table, results):
        print(f"{'FAIL' if problem else 'ok'}: {row.name}" + (f": {problem}" if problem else ""))
        failed += problem is not None
    if failed:
        fail(f"{failed} of {len(table)} rows")


if __name__ == "__main__":
    main()
