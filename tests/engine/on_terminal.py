"""A program on a real console under Wine, as a person at a console runs it.

Wine makes a console with cells only on a terminal, so each run gets a
pseudo-terminal of its own: console_parent.exe (console_parent.cpp) starts
the program there, with the console as its standard streams, and shows its
exit status. Keys are typed into the terminal as the console shows what they
wait for; Ctrl+C is the byte 0x03, which Wine turns into the console's
Ctrl+C. What the console shows is read back with the time it came.
"""

import fcntl
import os
import pty
import re
import select
import signal
import struct
import termios
import time

ROWS, COLUMNS = 30, 100  # the terminal's size, and so the console window's
ESCAPE = re.compile(r"\x1b(\[[0-9;?]*[ -/]*[@-~]|\][^\x07]*\x07|[@-Z\\-_])")


def windows_path(path):
    """A Linux path as Windows programs under Wine see it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def shown_text(raw):
    """What the console shows, roughly: its output without escape sequences and CRs."""
    return ESCAPE.sub("", raw).replace("\r", "")


class Run:
    """One run on the terminal: what came, when, and how it ended."""

    def __init__(self):
        self.raw = ""
        self.arrivals = []  # (seconds since the start, the shown text until then)

    @property
    def shown(self):
        return shown_text(self.raw)

    def first_seen(self, text):
        """Seconds from the start until the console showed text, or None."""
        return next((at for at, shown in self.arrivals if text in shown), None)

    def marker(self, name):
        """What console_parent showed as "[name TEXT]", or None."""
        found = re.search(r"\[" + name + r" (.*)\]", self.shown)
        return found.group(1) if found else None

    @property
    def status(self):
        """The program's exit status, all 32 bits, as console_parent shows it."""
        found = self.marker("status")
        return None if found is None else int(found)


def group_processes(group):
    """The process ids and command lines of a process group: Wine's
    processes leave their Linux parent, but stay in the run's group."""
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as stat, open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                fields, command = stat.read().rsplit(")", 1)[1].split(), cmdline.read()
        except OSError:  # gone meanwhile
            continue
        if int(fields[2]) == group:
            found.append((int(entry), command.split(b"\0")[0].decode("utf-8", "replace")))
    return found


def wine_reads_keys(fd):
    """Whether Wine's console reads the terminal key by key yet: it turns
    the terminal's line input off only when a program first reads the
    console, and keys typed before that would pass the terminal's own line
    rules."""
    return not termios.tcgetattr(fd)[3] & termios.ICANON


def run_on_terminal(wine_run, console_parent, program, arguments, environment, steps=(), read_after=False,
                    timeout=120.0):
    """Runs the Windows program (a Windows path) with the arguments under
    console_parent on a terminal. steps: (condition, keys) in order; once
    condition(shown text) holds, the keys (bytes) are typed, or the keys (a
    function) are called with the process group of the run. With
    read_after, console_parent reads a line after the program's end, and
    "after" and Enter are typed for it."""
    command = [wine_run, console_parent] + (["--read-after"] if read_after else []) + [program, *arguments]
    steps = list(steps) + ([(lambda shown: "[reading]" in shown, b"after\r")] if read_after else [])
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(wine_run, command, environment)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    # Ctrl+Z is a key for the console, not the terminal's suspend.
    attributes = termios.tcgetattr(fd)
    attributes[6][termios.VSUSP] = b"\0"
    termios.tcsetattr(fd, termios.TCSANOW, attributes)
    run, start = Run(), time.monotonic()
    try:
        while time.monotonic() - start < timeout:
            if steps and wine_reads_keys(fd) and steps[0][0](run.shown):
                keys = steps.pop(0)[1]
                if callable(keys):
                    keys(pid)
                else:
                    os.write(fd, keys)
            if not select.select([fd], [], [], 0.05)[0]:
                continue
            try:
                data = os.read(fd, 1 << 16)
            except OSError:  # EIO: every process on the terminal has ended
                break
            if not data:
                break
            run.raw += data.decode("utf-8", "replace")
            run.arrivals.append((time.monotonic() - start, run.shown))
        else:
            os.killpg(pid, signal.SIGKILL)
    finally:
        os.waitpid(pid, 0)
        os.close(fd)
    return run
