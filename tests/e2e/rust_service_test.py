#!/usr/bin/env python3
"""The Rust service of the kit, built and run as its author would:

1. docs/service-library.md's block "build-rust-service" builds it from a copy
   of the kit's folder, with a `rustc` and a `cargo` first on PATH that fail
   when run (a toolchain of the user's own must not be the one used); the
   DLL is PE32+ x86-64, exports start_service undecorated, imports
   KERNEL32.dll and msvcrt.dll only, and is small.
2. The DLL, as tovel_mira.dll beside a copy of the 64-bit launcher, runs under
   Wine in a table of rows: its records through the launcher's filter and
   line format (TOVEL_MIRA_LOG unset, off, the service's target at trace, a
   pattern), its heartbeats in <root>\\heartbeat.log, a panic on its thread
   and in start_service (one ERROR record, then status 101), and a host
   without the launcher's log API (the baseline launcher of bench/), where
   the records go to standard error unfiltered.

Usage: rust_service_test.py --source DIR --work DIR --launcher EXE
                            --host-without-api EXE --wine-run SCRIPT
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path

# Generous bound for one row on a loaded machine.
EVENTUALLY = 120
# How long a running service is left to write what it must not, once it has
# written what it owes.
STILL_RUNNING_FOR = 1.5
# Far above the size profile's DLL (some 270 KB), far below cargo's default
# release build (about 1 MB stripped).
SIZE_LIMIT = 512 * 1024
SYSTEM_IMPORTS = {"KERNEL32.dll", "msvcrt.dll"}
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
    ending = f"the service ends the process with status {PANIC_STATUS}"
    return [
        Row("TOVEL_MIRA_LOG unset: info and above", head=[info]),
        Row("a panic on the heartbeat thread", panic="worker", status=PANIC_STATUS, file_beats=1,
            head=[info, f"ERROR [rust_service] thread 'heartbeat' panicked at "
                        f"'the heartbeat thread panics on request', {worker_panic}: {ending}"]),
        Row("a panic in start_service", panic="start", status=PANIC_STATUS, file_beats=0,
            head=[f"ERROR [rust_service] thread '<unnamed>' panicked at "
                  f"'start_service panics on request', {start_panic}: {ending}"]),
        # The baseline launcher passes C:\ and Unknown.
        Row("a host without the log API: standard error, up to info", host="without_api",
            log="rust_service=trace", beats=0,
            head=["INFO [rust_service::heartbeat] version Unknown: a heartbeat a second in C:\\heartbeat.log"]),
    ]


def build(options, work):
    """Runs the document's build block; returns the DLL and objdump's lines."""
    kit = work / "sdk/share/tovel_mira/rust_service"
    shutil.copytree(options.source / "examples/rust_service", kit,
                    ignore=shutil.ignore_patterns("target", "Cargo.lock"))
    decoys = work / "decoys"
    decoys.mkdir()
    for tool in ("rustc", "cargo"):
        decoy = decoys / tool
        decoy.write_text(f"#!/bin/sh\necho \"{tool} from PATH was run\" >&2\nexit 1\n")
        decoy.chmod(0o755)
    author = work / "author"
    author.mkdir()
    environment = dict(os.environ, SDK=str(work / "sdk"), PATH=f"{decoys}:{os.environ['PATH']}")
    output = run_block(options, "build-rust-service", author, environment)
    return author / "my_rust_service/tovel_mira.dll", output.splitlines()


def run_block(options, label, folder, environment):
    """Runs the document's block as a reader would; returns its output."""
    block = subprocess.run([sys.executable, options.source / "tests/packaging/doc_block.py",
                            options.source / "docs/service-library.md", label],
                           check=True, capture_output=True, text=True).stdout
    run = subprocess.run(["bash", "-euo", "pipefail", "-c", block], cwd=folder, env=environment,
                         capture_output=True, text=True)
    if run.returncode != 0:
        fail(f"{label} failed:\n{run.stdout}{run.stderr}")
    return run.stdout


def check_debug_build(options, service):
    """The debug build's stripped DLL ships; its frames are named with the
    copy it was stripped from, by the crash recipe: start_service's address
    is start_service in src/lib.rs."""
    environment = dict(os.environ, TARGET="x86_64-w64-mingw32")
    run_block(options, "rust-debug-build", service, environment)
    stripped = service / "tovel_mira.dll"
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", stripped],
                          check=True, capture_output=True, text=True).stdout
    if ".debug_info" in subprocess.run(["x86_64-w64-mingw32-objdump", "-h", stripped],
                                       check=True, capture_output=True, text=True).stdout:
        fail(f"{stripped} of the debug build still holds debug information")
    check_dll(stripped, dump.splitlines())
    rva = re.search(r"\[ *0\] \+base\[ *1\] ([0-9a-f]+) Export RVA", dump)
    if not rva:
        fail(f"no export address in\n{dump}")
    environment["OFFSET"] = "0x" + rva.group(1)
    named = run_block(options, "name-dll-frame", service / "debug", environment).splitlines()
    if len(named) < 2 or named[-2] != "start_service" or not re.search(r"/src/lib\.rs:\d+$", named[-1]):
        fail(f"name-dll-frame named start_service's address as {named}")
    print(f"ok: the debug build's frames are named: {named[-2]} at {named[-1]}")


def check_dll(dll, dump):
    if not any(re.fullmatch(r"\S+:\s+file format pei-x86-64", line) for line in dump):
        fail(f"{dll} is not PE32+ x86-64: {dump}")
    exports = [line.split("]", 1)[1].strip() for line in dump if re.match(r"^\s+\[ *\d+\] [^+]", line)]
    if exports != ["start_service"]:
        fail(f"{dll} exports {exports}, not start_service alone and undecorated")
    imports = {line.split(":", 1)[1].strip() for line in dump if "DLL Name:" in line}
    if imports != SYSTEM_IMPORTS:
        fail(f"{dll} imports {sorted(imports)}, not {sorted(SYSTEM_IMPORTS)}")
    size = dll.stat().st_size
    if size > SIZE_LIMIT:
        fail(f"{dll} has {size} bytes, above {SIZE_LIMIT}: the release profile is lost")
    print(f"ok: {dll.name}: pei-x86-64, exports start_service, imports {sorted(imports)}, {size} bytes")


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
        heartbeat_file = None  # C:\heartbeat.log of the shared prefix
        arguments = []
        shown_root = "C:\\"
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("TOVEL_MIRA_LOG", "RUST_SERVICE_PANIC", "RUST_BACKTRACE")}
    if row.log is not None:
        environment["TOVEL_MIRA_LOG"] = row.log
    if row.panic is not None:
        environment["RUST_SERVICE_PANIC"] = row.panic
    err = folder / "err.txt"
    with open(err, "wb") as stream:
        process = subprocess.Popen([options.wine_run, exe, *arguments], cwd=folder, env=environment,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stream)
    deadline = time.monotonic() + EVENTUALLY
    head = [line.format(root=shown_root) for line in row.head]
    while process.poll() is None and time.monotonic() < deadline:
        if row.status is None:
            written = len(lines_of(heartbeat_file)) if heartbeat_file else 0
            if (heartbeat_file is None or written > row.beats) and lines_of(err)[: len(head)] == head:
                time.sleep(STILL_RUNNING_FOR)
                break
        time.sleep(0.1)
    status = process.poll()
    if status is None:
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
    for name in ("source", "work", "launcher", "host-without-api", "wine-run"):
        parser.add_argument(f"--{name}", type=Path, required=True)
    options = parser.parse_args()
    work = options.work
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)

    started = time.monotonic()
    dll, dump = build(options, work)
    print(f"ok: built in {time.monotonic() - started:.1f} s")
    check_dll(dll, dump)
    # The rows run the plain build's DLL; the debug build replaces it.
    dll = Path(shutil.copy(dll, work / "tovel_mira.dll"))
    check_debug_build(options, work / "author/my_rust_service")

    table = rows(options.source / "examples/rust_service")
    results = [None] * len(table)

    def run(index):
        results[index] = run_row(options, work, dll, index, table[index])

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
