#!/usr/bin/env python3
"""The cases of wine_console: which bytes of a capture are the console's,
how the console draws an expected text, and the terminal the command runs
on. The captures are in the form Wine's console draws in (see the module's
notes); none needs Wine."""

import os
import sys
import time
import unittest

# The helper beside this file, without a bytecode cache in the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_console  # noqa: E402

HIDE = b"\x1b[?25l"
SHOW = b"\x1b[?25h"


class ConsoleWrites(unittest.TestCase):
    def test_table(self):
        cases = [
            ("one write, its line feed drawn as CR LF",
             HIDE + b"ab\r\n" + SHOW, ["ab\n"]),
            ("two writes, told apart by the cursor shown after each",
             HIDE + b"ab" + SHOW + HIDE + b"cd\r\n" + SHOW, ["ab", "cd\n"]),
            ("a write not drawn to its end yet is left out",
             HIDE + b"ab" + SHOW + HIDE + b"cd", ["ab"]),
            ("nothing drawn", b"", []),
            ("the program's escape sequences stay",
             HIDE + b"\x1b[1;31merror:\x1b[0m x\r\n" + SHOW, ["\x1b[1;31merror:\x1b[0m x\n"]),
            ("trailing blanks: the line end erased, the cursor moved over them",
             HIDE + b"status=0\x1b[K\x1b[3C" + SHOW, ["status=0   "]),
            ("a line end erased where no blank was written",
             HIDE + b"ab\x1b[K" + SHOW, ["ab"]),
            ("a bare line feed draws no cursor and joins the next write",
             HIDE + b"status=2" + SHOW + b"\r\n" + HIDE + b"on\r\n" + SHOW, ["status=2", "\non\n"]),
            ("UTF-8 text stays",
             HIDE + "数据 é \ufffd\ufffd\r\n".encode() + SHOW, ["数据 é \ufffd\ufffd\n"]),
            # Only what the console adds on its own goes: anything else stays
            # and shows in a comparison.
            ("a carriage return or line feed alone stays",
             HIDE + b"a\rb\nc" + SHOW, ["a\rb\nc"]),
            ("other cursor movements stay",
             HIDE + b"a\x1b[5D\x1b[2;1H" + SHOW, ["a\x1b[5D\x1b[2;1H"]),
            ("bytes that are not UTF-8 are shown, not dropped",
             HIDE + b"\xe9" + SHOW, ["\\xe9"]),
        ]
        for name, capture, writes in cases:
            with self.subTest(name):
                self.assertEqual(wine_console.console_writes(capture), writes)


class AsDrawn(unittest.TestCase):
    def test_table(self):
        cases = [
            ("a tab at a line's start: 8 blanks", "\tDid", False, "        Did"),
            ("a tab after 3 columns: up to column 8", "abc\td", False, "abc     d"),
            ("a tab at column 8: 8 more", "12345678\tx", False, "12345678        x"),
            ("the column starts again after a line feed", "abcdefg\n\tx", False, "abcdefg\n        x"),
            ("an escape sequence takes columns on Wine's console", "\x1b[0m\tx", False, "\x1b[0m    x"),
            ("a surrogate pair takes two columns", "\U0001F600\tx", False, "\U0001F600      x"),
            ("a pair kept whole", "a\U0001F600b", False, "a\U0001F600b"),
            ("a pair drawn apart", "a\U0001F600b", True, "a\ufffd\ufffdb"),
            ("characters of the plane stay whole either way", "é数据\ufffd", True, "é数据\ufffd"),
        ]
        for name, text, apart, drawn in cases:
            with self.subTest(name):
                self.assertEqual(wine_console.as_drawn(text, surrogates_apart=apart), drawn)

    def test_drawn_forms(self):
        self.assertEqual(wine_console.drawn_forms("a\U0001F600"), ["a\U0001F600", "a\ufffd\ufffd"])
        self.assertEqual(wine_console.drawn_forms("\té"), ["        é"])


class RunsWindowsProgram(unittest.TestCase):
    def test_table(self):
        cases = [
            ("the program's path after the loader's",
             ["/usr/bin/qemu-i386-static", "/usr/lib/wine/wine", "Z:\\tmp\\run\\tovel_mira.exe"], True),
            ("the path alone, with its words", ["Z:\\tmp\\run\\tovel_mira.exe", "--rot"], True),
            ("another case", ["C:\\Run\\TOVEL_MIRA.EXE"], True),
            ("start's word names no path", ["/usr/lib/wine/wine", "C:\\windows\\system32\\start.exe", "/b",
                                            "/wait", "tovel_mira.exe"], False),
            ("cmd's line mentions it", ["wine", "cmd", "/c", "start /b /wait tovel_mira.exe -h"], False),
            ("another program", ["/usr/lib/wine/wine", "Z:\\tmp\\run\\console_escapes_probe.exe"], False),
        ]
        for name, arguments, runs in cases:
            with self.subTest(name):
                self.assertEqual(wine_console.runs_windows_program(arguments, "tovel_mira.exe"), runs)


class RunOnTerminal(unittest.TestCase):
    def run_shell(self, script, bound=60, watch=None):
        return wine_console.run_on_terminal(["sh", "-c", script], dict(os.environ), os.getcwd(), 9000, 100,
                                            bound, watch)

    def test_terminal_is_raw_and_as_wide_as_asked(self):
        # A terminal that added carriage returns would pass for the
        # console's line ends; one narrower than asked would wrap.
        run = self.run_shell("stty size; printf 'a\\nb'")
        self.assertFalse(run.timed_out)
        self.assertEqual(run.capture, b"100 9000\na\nb")
        self.assertEqual(run.status, 0)

    def test_watch_ends_a_process_by_its_argument(self):
        ended = []

        # The shell may not have started the sleep yet when "ready" arrives.
        def watch(session, capture):
            if b"ready" in capture and not ended:
                count = wine_console.end_processes(session, lambda arguments: arguments[:2] == ["sleep", "4711"])
                if count:
                    ended.append(count)

        run = self.run_shell("echo ready; sleep 4711; echo after", watch=watch)
        self.assertFalse(run.timed_out)
        self.assertEqual(ended, [1])
        # The shell reports the ended sleep in words of its own, then goes on.
        self.assertTrue(run.capture.startswith(b"ready\n"), run.capture)
        self.assertTrue(run.capture.endswith(b"after\n"), run.capture)

    def test_bound_ends_the_session(self):
        run = self.run_shell("sleep 4712 & sleep 4713", bound=1)
        self.assertTrue(run.timed_out)
        self.assertIsNone(run.status)
        # A killed process leaves the list once the signal has reached it.
        deadline = time.monotonic() + 60
        while processes_with_arguments(["sleep", "4712"]) + processes_with_arguments(["sleep", "4713"]):
            self.assertLess(time.monotonic(), deadline, "the session's processes are still running")
            time.sleep(0.05)


def processes_with_arguments(arguments):
    found = []
    wanted = "\0".join(arguments).encode() + b"\0"
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                if cmdline.read() == wanted:
                    found.append(int(entry))
        except (OSError, ValueError):
            continue
    return found

if __name__ == "__main__":
    unittest.main(verbosity=2)
