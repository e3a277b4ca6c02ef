#!/usr/bin/env python3
"""The launcher on a console: the real tovel_mira.exe, run on Wine's console
through a pseudo-terminal as a user would run it from cmd, with
`start /b /wait`, which hands the windowless launcher cmd's console as its
standard streams.

Every row runs one cmd line on a fresh console:

    chcp 437 >nul & probe & start /b /wait tovel_mira.exe WORDS REDIRECT
      & echo status=!errorlevel!& probe

- `chcp 437` gives the console a code page that is not UTF-8, as a user's
  often is: only text written as UTF-16 (WriteConsoleW) shows intact then.
- The probe (console_escapes_probe.exe) writes whether the console
  interprets escape sequences, before and after the launcher. The mode is
  the console's and the launcher switches it on at its start: Wine's console
  draws escape sequences the same either way, so the mode itself is what
  shows the switch. Wine's cmd leaves the mode as the launcher left it; a
  Windows cmd may set its own mode again when a program ends, and there the
  probe would have to look while the launcher still runs.
- One row starts the launcher through terminal_pipe_parent.exe instead of
  `start`, which hands it the console as standard input, no standard
  output, and as standard error the pipe of a POSIX layer's terminal
  emulator, whose bytes it writes to a file.
- `echo status=!errorlevel!` (cmd's delayed expansion of %errorlevel%)
  shows the launcher's exit status. A launcher that goes on running (after
  its failure line, or after writing nothing) is ended by the test once it
  has written what it owes, and its status is not looked at.

The rows compare the writes that the launcher made, as `wine_console` tells
them from the console's own bytes, with what the launcher must write; the
expected texts go through the console's drawing (`wine_console.as_drawn`:
tabs as blanks, and a surrogate pair either whole or, as Wine draws it, as
two U+FFFD). Bytes that come from the console: the cursor shown and
hidden around each write, the "\\r\\n" that draws a line feed, the erased
line ends. Bytes that come from the launcher: everything else, escape
sequences included.

Usage: launcher_console_test.py --stage DIR --probe EXE --terminal-pipe-parent EXE
                                --wine-run SCRIPT --version VERSION [unittest arguments]
"""

import argparse
import os
import shutil
import sys
import tempfile
import time
import unittest

# The helper beside this file, without a bytecode cache in the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_console  # noqa: E402

options = None

ESC = "\x1b"
LAUNCHER = "tovel_mira.exe"
PROBE = "console_escapes_probe.exe"
TERMINAL_PIPE_PARENT = "terminal_pipe_parent.exe"
# Generous bound for one row: a few Wine processes in turn on a loaded
# machine.
EVENTUALLY = 120
# How long a launcher that owes nothing must have been left to write it,
# after its library's mark (as in the other end-to-end tests).
STILL_RUNNING_FOR = 1.5
# Wide enough that no line of any row wraps (the longest is some 5,500
# columns), tall enough that nothing scrolls.
COLUMNS = 9000
ROWS = 100
# The limit of one console write, in UTF-16 units: a longer text takes
# more than one.
CONSOLE_WRITE_LIMIT = 8192


def styled(sgr, text):
    return f"{ESC}[{sgr}m{text}{ESC}[0m"


def help_screen(usage_name):
    return (f"tovel_mira {options.version}\n"
            "\n"
            "USAGE:\n"
            f"    {usage_name} [OPTIONS]\n"
            "\n"
            "OPTIONS:\n"
            "    -h, --help                 Print help information\n"
            "    -r, --root <ROOT>          数据目录地址 [default: C:\\]\n"
            "    -v, --version <VERSION>    调用程序版本 [default: Unknown]\n")


def failure_line(log_text, sgr=None):
    """The line of a failed service call; coloured with `sgr` when given."""
    message = f"start_service error: {log_text}"
    if sgr is None:
        return f"ERROR [tovel_mira] {message}\n"
    return f"{styled(sgr, 'ERROR')} [tovel_mira] {styled(sgr, message)}\n"


MISSING = '"Tovel mira library not found"'


def missing_value_report(coloured):
    paint = styled if coloured else (lambda _, text: text)
    return (f"{paint('1;31', 'error:')} The argument '{paint('33', '--root <ROOT>')}' requires a value "
            f"but none was supplied\n\nFor more information try {paint('32', '--help')}\n")


def undefined_option_reports(word):
    """The coloured report for the undefined long option `word`, with a
    suggestion: one per usage line that is right."""
    opening = (f"{styled('1;31', 'error:')} Found argument '{styled('33', word)}' which wasn't expected, "
               "or isn't valid in this context\n"
               "\n"
               f"\tDid you mean '{styled('32', '--root')}'?\n"
               "\n"
               f"\tIf you tried to supply `{word}` as a value rather than a flag, use `-- {word}`\n")
    closing = f"\nFor more information try {styled('32', '--help')}\n"
    return [opening + f"\nUSAGE:\n    {LAUNCHER} [OPTIONS]\n" + closing,
            opening + f"\nUSAGE:\n    {LAUNCHER} --root <ROOT>\n" + closing]


def split_at_units(text, units):
    """`text` cut after its first `units` UTF-16 units (which must end on a
    character's end)."""
    count = 0
    for index, character in enumerate(text):
        if count == units:
            return text[:index], text[index:]
        count += 2 if ord(character) > 0xFFFF else 1
    raise ValueError("the cut is past the end or inside a character")


def word_with_pair_at_write_limit():
    """An undefined option whose report puts a surrogate pair across the
    console write limit: the unit before it is the last one the first write
    may hold, and the pair's high half would be the first unit past it. The
    word appears three times in the report; the pair moves through 2,700
    letters until one of its appearances lands there."""
    pair = "\U0001F600"
    letters = 2700
    for before in range(letters + 1):
        word = "--rot=" + "x" * before + pair + "x" * (letters - before)
        report = undefined_option_reports(word)[0]
        index = 0
        while (index := report.find(pair, index)) >= 0:
            if wine_console.utf16_length(report[:index]) == CONSOLE_WRITE_LIMIT - 1:
                return word
            index += 1
    raise AssertionError("no place in the word puts its pair across the write limit")


def read_text(path):
    """The file's text; empty while it does not exist."""
    try:
        with open(path, "rb") as file:
            return file.read().decode("utf-8", errors="backslashreplace")
    except FileNotFoundError:
        return ""


def windows_path(path):
    """The path as a Windows program under Wine names it (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def difference(writes, expected):
    """Where the launcher's writes first differ from the expected ones
    (each expected write given in the forms the console may draw it in),
    with some text around it: the writes may be thousands of characters
    long."""
    lines = [f"the launcher made {len(writes)} writes of {[len(w) for w in writes]} characters; "
             f"expected {len(expected)} of {[len(forms[0]) for forms in expected]}"]
    for index, (write, forms) in enumerate(zip(writes, expected)):
        if write in forms:
            continue
        form = forms[-1]
        at = next((i for i, (a, b) in enumerate(zip(write, form)) if a != b), min(len(write), len(form)))
        lines.append(f"write {index} differs at character {at}:")
        lines.append(f"  drawn:    {write[max(0, at - 60):at + 60]!r}")
        lines.append(f"  expected: {form[max(0, at - 60):at + 60]!r}")
        break
    return "\n".join(lines)


class Case:
    def __init__(self, name, scenario="missing", words=(), environment=None, redirect="",
                 writes=None, status=None, error_file=None, on_terminal_pipe=False):
        self.name = name
        self.scenario = scenario
        self.words = list(words)
        self.environment = environment or {}
        self.redirect = redirect
        # The launcher's writes: a list of alternatives, each a list of the
        # texts of its writes in order; empty when it writes nothing.
        self.writes = writes if writes is not None else [[]]
        # None: the launcher goes on running and is ended by the test.
        self.status = status
        # What the launcher's standard error file must hold, when the row
        # gives it one.
        self.error_file = error_file
        # Started through the terminal pipe parent instead of `start`:
        # standard input the console, standard output none, standard error
        # a terminal pipe, whose bytes the parent writes to the error file.
        self.on_terminal_pipe = on_terminal_pipe


class LauncherOnConsole(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A copy of each scenario of its own, where a row's files go: the
        # staged ones are shared with the other tests.
        cls.work = tempfile.mkdtemp(prefix="console_test_")
        for scenario in ("missing", "announce"):
            directory = os.path.join(cls.work, scenario)
            shutil.copytree(os.path.join(options.stage, scenario), directory)
            shutil.copy(options.probe, os.path.join(directory, PROBE))
            shutil.copy(options.terminal_pipe_parent, os.path.join(directory, TERMINAL_PIPE_PARENT))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def environment(self, case, record):
        env = {name: value for name, value in os.environ.items()
               if not name.startswith("TOVEL_MIRA_") and name not in ("NO_COLOR", "TERM")}
        # Wine takes the terminal's encoding and the launcher's words from
        # the Unix locale. TERM is left unset, as on Windows, where nothing
        # sets it; Wine's console needs none.
        env["LC_ALL"] = "C.UTF-8"
        env["TOVEL_MIRA_TEST_RECORD"] = windows_path(record)
        env.update(case.environment)
        return env

    def run_case(self, case):
        directory = os.path.join(self.work, case.scenario)
        record = os.path.join(self.work, "record")
        error_file = os.path.join(directory, "error.txt")
        for leftover in (record, error_file):
            if os.path.exists(leftover):
                os.remove(leftover)
        starter = f"{TERMINAL_PIPE_PARENT} error.txt" if case.on_terminal_pipe else "start /b /wait"
        line = (f"chcp 437 >nul & {PROBE} & {starter} {LAUNCHER} {' '.join(case.words)} "
                f"{case.redirect} & echo status=!errorlevel!& {PROBE}")
        owed = max(len(writes) for writes in case.writes)
        state = {"ended": False, "marked_at": None}

        # A launcher that goes on running is ended once it owes nothing
        # more: its writes are there (after the probe's), or its line is in
        # its file, or its library's mark is there and a while has passed.
        # Only the row's own session is searched for it: the other tests'
        # launchers run beside it under the same Wine.
        def watch(session, capture):
            if case.status is not None or state["ended"]:
                return
            if owed:
                done = len(wine_console.console_writes(capture)) >= 1 + owed
            elif case.error_file is not None:
                done = "\n" in read_text(error_file)
            else:
                if state["marked_at"] is None and os.path.exists(record):
                    state["marked_at"] = time.monotonic()
                done = state["marked_at"] is not None and time.monotonic() - state["marked_at"] >= STILL_RUNNING_FOR
            if done:
                state["ended"] = wine_console.end_processes(
                    session, lambda arguments: wine_console.runs_windows_program(arguments, LAUNCHER)) > 0

        run = wine_console.run_on_terminal(
            [options.wine_run, "cmd", "/v:on", "/c", line], self.environment(case, record), directory,
            COLUMNS, ROWS, EVENTUALLY, watch)
        self.assertFalse(run.timed_out, f"still running after {EVENTUALLY} s; drawn: {run.capture!r}")
        if case.status is None:
            self.assertTrue(state["ended"], "the launcher ended by itself")
        writes = wine_console.console_writes(run.capture)
        self.assertGreaterEqual(len(writes), 3, f"drawn: {run.capture!r}")

        self.assertEqual(writes[0], "console escapes: off\n", "the console's mode before the launcher")
        self.assertEqual(writes[-1], "\nconsole escapes: on\n",
                         "the console's mode after the launcher: escape processing switched on")
        status_line = writes[-2]
        self.assertTrue(status_line.startswith("status="), f"writes: {writes!r}")
        if case.status is not None:
            self.assertEqual(status_line, f"status={case.status}")

        launcher_writes = writes[1:-2]
        expected = [[wine_console.drawn_forms(text) for text in alternative] for alternative in case.writes]
        matches = any(len(launcher_writes) == len(alternative) and
                      all(write in forms for write, forms in zip(launcher_writes, alternative))
                      for alternative in expected)
        self.assertTrue(matches, difference(launcher_writes, expected[0]))
        if case.error_file is not None:
            self.assertEqual(read_text(error_file), case.error_file)

    def run_table(self, cases):
        for case in cases:
            with self.subTest(case.name):
                # Now and then Wine's cmd fails to start the probe ("Can't
                # recognize 'console_escapes_probe.exe'"), a fault of the
                # test's own tools and not of the launcher: such a row runs
                # once more.
                try:
                    self.run_case(case)
                except AssertionError as failure:
                    if "Can't recognize" not in str(failure):
                        raise
                    self.run_case(case)

    def test_failure_line_is_coloured_on_the_console(self):
        self.assertEqual(len(failure_line(MISSING, "1;38;5;196").encode()), 105)
        self.run_table([
            Case("built-in palette", writes=[[failure_line(MISSING, "1;38;5;196")]]),
            Case("palette b9", environment={"TOVEL_MIRA_LOG_PALETTE": "b9"},
                 writes=[[failure_line(MISSING, "1;38;5;9")]]),
            Case("plain styles", environment={"TOVEL_MIRA_LOG_PALETTE": "-;-;-;-;-"},
                 writes=[[failure_line(MISSING)]]),
            # The colour is the stream's: NO_COLOR and TERM are the
            # command line's, not the log's.
            Case("NO_COLOR set", environment={"NO_COLOR": "1"}, writes=[[failure_line(MISSING, "1;38;5;196")]]),
            Case("TERM dumb", environment={"TERM": "dumb"}, writes=[[failure_line(MISSING, "1;38;5;196")]]),
            # Standard input and output on the console, standard error in a
            # file: no terminal, a plain line in the file.
            Case("standard error in a file", redirect="2>error.txt", error_file=failure_line(MISSING)),
            # Standard error a terminal emulator's pipe, which alone would
            # be coloured; standard output none; standard input on the
            # console, which tells that standard error was redirected away
            # from it: a plain line.
            Case("standard input on the console, standard error a terminal pipe", on_terminal_pipe=True,
                 error_file=failure_line(MISSING)),
        ])

    def test_nothing_is_written_without_logging(self):
        # The library marks its load; its failure line would follow within
        # moments.
        self.run_table([
            Case("invalid palette", scenario="announce", environment={"TOVEL_MIRA_LOG_PALETTE": "x"}),
            Case("log off", scenario="announce", environment={"TOVEL_MIRA_LOG": "off"}),
        ])

    def test_command_line_on_the_console(self):
        # Each output on the console it belongs to, the other stream sent
        # to NUL.
        self.run_table([
            Case("help: standard output, uncoloured, every character intact", words=["-h"],
                 redirect="2>nul", writes=[[help_screen(LAUNCHER)]], status=0),
            Case("report: coloured", words=["--root"], redirect=">nul",
                 writes=[[missing_value_report(coloured=True)]], status=2),
            Case("report with NO_COLOR set: plain", words=["--root"], redirect=">nul",
                 environment={"NO_COLOR": "1"}, writes=[[missing_value_report(coloured=False)]], status=2),
            Case("report with TERM dumb: plain", words=["--root"], redirect=">nul",
                 environment={"TERM": "dumb"}, writes=[[missing_value_report(coloured=False)]], status=2),
            Case("report quoting a non-ASCII word", words=["--rot=é"], redirect=">nul",
                 writes=[[report] for report in undefined_option_reports("--rot=é")], status=2),
        ])

    def test_long_report_is_written_in_whole_characters(self):
        # Beyond the write limit the report takes two writes; the first
        # stops before the pair that it would otherwise cut.
        word = word_with_pair_at_write_limit()
        alternatives = []
        for report in undefined_option_reports(word):
            first, rest = split_at_units(report, CONSOLE_WRITE_LIMIT - 1)
            alternatives.append([first, rest])
        self.run_table([
            Case("a character outside the Basic Multilingual Plane at the limit", words=[word],
                 redirect=">nul", writes=alternatives, status=2),
        ])


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--stage", required=True, help="the end-to-end scenarios' staging directory")
    parser.add_argument("--probe", required=True, help="console_escapes_probe.exe")
    parser.add_argument("--terminal-pipe-parent", required=True, help="terminal_pipe_parent.exe")
    parser.add_argument("--wine-run", required=True, help="scripts/wine-run")
    parser.add_argument("--version", required=True, help="the launcher's version")
    options, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
