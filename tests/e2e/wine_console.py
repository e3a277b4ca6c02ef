"""Programs on Wine's console, seen through a pseudo-terminal.

Started on a terminal, `wine cmd` gets a console of Wine's that draws itself
on that terminal in its Unix mode (`conhost.exe --unix`): every process that
cmd starts on it, a windowless one included when cmd hands it the console as
its standard streams, writes to that console, and the console turns what it
is given into bytes on the terminal. This module runs such a command on a
terminal of its own and tells the console's bytes from the programs'.

What the console adds on its own, and `console_writes` takes away:
- b"\\x1b[?25l" hides the cursor before the console draws, and
  b"\\x1b[?25h" shows it again once it has drawn one write call: each shown
  cursor ends one write of a program, which is how the writes are told
  apart. A write that draws nothing (a bare line feed) shows no cursor and
  is seen with the write that follows it.
- b"\\r\\n" moves the cursor to the start of the next line: it is how the
  console draws the line feed it was given (the terminal is raw, so the
  terminal driver adds no carriage return of its own).
- b"\\x1b[K" erases the rest of a line instead of drawing trailing blanks,
  and b"\\x1b[<n>C" then moves the cursor over the n blanks that the
  program wrote there.
Everything else is the programs' own, as they wrote it: text in UTF-8
(Wine's terminal code page is the Unix locale's, which the caller sets to
UTF-8) and the escape sequences they wrote.

What the console changes in what it draws, which the expected texts go
through (`as_drawn`) rather than the captured ones:
- A tab becomes blanks up to the next multiple of 8 columns, as on any
  console.
- Wine's console puts each UTF-16 unit in a cell of its own and draws every
  cell on its own, so a character outside the Basic Multilingual Plane (a
  surrogate pair) is drawn as two U+FFFD, where a Windows console of its
  own may keep the pair whole. Both forms are accepted.
- Wine's console stores escape sequences in its cells, where they take
  columns (which matters for the tab stops after them and for wrapping),
  and sends them on to the terminal whatever the console's mode; a
  Windows console with escape processing switched on interprets them and
  gives them no columns, and without it shows them as text.

The terminal must be wide enough that no line wraps: the console would
break a long line into rows of its own. Lines here are at most a few
thousand columns wide, and the terminal's width (its window size) is set
well beyond that.
"""

import fcntl
import os
import re
import select
import signal
import struct
import subprocess
import termios
import time
import tty

HIDE_CURSOR = b"\x1b[?25l"
SHOW_CURSOR = b"\x1b[?25h"
_console_own = re.compile(rb"\x1b\[\?25l|\x1b\[K(?:\x1b\[(\d+)C)?|\r\n")


def _without_console_bytes(drawn):
    def replace(match):
        token = match.group(0)
        if token == b"\r\n":
            return b"\n"
        if token.startswith(b"\x1b[K"):
            return b" " * int(match.group(1) or 0)
        return b""

    return _console_own.sub(replace, drawn)


def console_writes(capture):
    """The writes that the programs on the console made, in order, as text:
    what the console drew of each, without the console's own bytes. What
    follows the last shown cursor is a write not yet drawn to its end and is
    left out."""
    drawn = capture.split(SHOW_CURSOR)[:-1]
    return [_without_console_bytes(write).decode("utf-8", errors="backslashreplace") for write in drawn]


def as_drawn(text, surrogates_apart=False):
    """`text`, written to the console at the start of a line, as the
    console draws it: tabs as blanks to the next multiple of 8 columns, one
    column per UTF-16 unit, escape sequences included (see the module's
    notes). With `surrogates_apart`, every character outside the Basic
    Multilingual Plane becomes two U+FFFD, as Wine's console draws it."""
    out = []
    column = 0
    for character in text:
        if character == "\n":
            out.append(character)
            column = 0
        elif character == "\t":
            blanks = 8 - column % 8
            out.append(" " * blanks)
            column += blanks
        elif ord(character) > 0xFFFF:
            out.append("\ufffd\ufffd" if surrogates_apart else character)
            column += 2
        else:
            out.append(character)
            column += 1
    return "".join(out)


def drawn_forms(text):
    """The forms in which a console may draw `text`: whole, and, when it
    holds characters outside the Basic Multilingual Plane, with each of
    their UTF-16 units drawn apart as on Wine's console."""
    forms = [as_drawn(text)]
    apart = as_drawn(text, surrogates_apart=True)
    if apart not in forms:
        forms.append(apart)
    return forms


def utf16_length(text):
    return len(text.encode("utf-16-le")) // 2


def session_processes(session):
    """The processes of the session `session`, as (pid, argument list)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as stat:
                # The command name in parentheses may hold anything; the
                # fields after its closing one are plain numbers.
                fields = stat.read().rsplit(b")", 1)[1].split()
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                arguments = cmdline.read().split(b"\0")
        except OSError:
            continue
        if int(fields[3]) == session:
            found.append((int(entry), [a.decode("utf-8", errors="replace") for a in arguments]))
    return found


def end_processes(session, chosen):
    """Ends, with SIGKILL, every process of the session whose argument list
    `chosen` accepts; returns how many it ended."""
    ended = 0
    for pid, arguments in session_processes(session):
        if chosen(arguments):
            try:
                os.kill(pid, signal.SIGKILL)
                ended += 1
            except ProcessLookupError:
                pass
    return ended


def runs_windows_program(arguments, file_name):
    """Whether a Wine process runs the Windows program `file_name`: Wine
    names the program's Windows path among the process's arguments (after
    the loader's, which differ between machines). A command that merely
    mentions the name (cmd's line, start's word) does not end with it as a
    path."""
    suffix = "\\" + file_name.lower()
    return any(argument.lower().endswith(suffix) for argument in arguments)


class ConsoleRun:
    """The outcome of `run_on_terminal`: what arrived on the terminal, the
    command's exit status (None when it had to be ended), and whether the
    bound passed first."""

    def __init__(self, capture, status, timed_out):
        self.capture = capture
        self.status = status
        self.timed_out = timed_out


def run_on_terminal(argv, env, cwd, columns, rows, bound, watch=None):
    """Runs `argv` in a session of its own whose standard streams are a new
    pseudo-terminal of `columns` by `rows`, in raw mode, and reads what
    arrives there until every process has let go of it or `bound` seconds
    have passed (then the whole session is ended). `watch`, when given, is
    called with the session's id and everything read so far each time more
    arrives, and once more every second."""
    master, slave = os.openpty()
    try:
        tty.setraw(slave)
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        process = subprocess.Popen(argv, env=env, cwd=cwd, stdin=slave, stdout=slave, stderr=slave,
                                   start_new_session=True)
    finally:
        os.close(slave)
    capture = b""
    timed_out = False
    deadline = time.monotonic() + bound
    try:
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                timed_out = True
                break
            ready, _, _ = select.select([master], [], [], min(left, 1.0))
            if ready:
                try:
                    data = os.read(master, 65536)
                except OSError:  # EIO: no process holds the terminal any more
                    break
                if not data:
                    break
                capture += data
            if watch:
                watch(process.pid, capture)
    finally:
        os.close(master)
        if timed_out:
            for pid, _ in session_processes(process.pid):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        status = process.wait()
    return ConsoleRun(capture, None if timed_out else status, timed_out)
