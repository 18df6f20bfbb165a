#!/usr/bin/env python3
"""The proxy on a real console over the real engine, as a person uses it.

Each run starts console_parent.exe under Wine on a pseudo-terminal of its
own (Wine makes a console with cells only on a terminal), with the proxy as
its child on the same console, the bridge docker.exe on its search path and
the filestat image. The test types into the terminal (Ctrl+C is the byte
0x03, which Wine turns into the console's Ctrl+C) and reads what the console
shows there. After every run the parent reads one more line, which shows
that the console takes input again, and no container of the run may be
left.

usage: terminal_engine_test.py WINE_RUN CONSOLE_PARENT PROXY BRIDGE_FOLDER STATE SCRATCH
(Linux paths). Exits with 77, a skip, when podman cannot run containers
here.
"""

import fcntl
import json
import os
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import termios
import time
import unittest
import uuid

IMAGE = "localhost/tarq-filestat:1"
SKIP_STATUS = 77
ROWS, COLUMNS = 30, 100  # the terminal's size, and so the console window's
RUN_TIMEOUT = 120.0
ESCAPE = re.compile(r"\x1b(\[[0-9;?]*[ -/]*[@-~]|\][^\x07]*\x07|[@-Z\\-_])")
CONTAINERS_CONF = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "podman-bridge",
                               "containers.conf")

# Set by main from the arguments.
WINE_RUN = CONSOLE_PARENT = PROXY = BRIDGE_FOLDER = SCRATCH = ""
SERVICE_PORT = SERVICE_TOKEN = ""


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def shown_text(raw):
    """What the console shows, roughly: its output without escape sequences and CRs."""
    return ESCAPE.sub("", raw).replace("\r", "")


def podman(*arguments):
    environment = dict(os.environ, CONTAINERS_CONF=os.environ.get("CONTAINERS_CONF", CONTAINERS_CONF))
    return subprocess.run(["podman", *arguments], capture_output=True, text=True, env=environment).stdout


def containers(label):
    return podman("ps", "--all", "--quiet", "--filter", "label=" + label).split()


def container_runs(label):
    return bool(podman("ps", "--quiet", "--filter", "label=" + label).split())


class Run:
    """One run on the terminal: what came, when, and how it ended."""

    def __init__(self):
        self.raw = ""
        self.arrivals = []  # (seconds since the start, the shown text until then)
        self.status = None  # the proxy's, as console_parent shows it
        self.read_after = None  # the line console_parent read after the run

    @property
    def shown(self):
        return shown_text(self.raw)

    def first_seen(self, text):
        return next((at for at, shown in self.arrivals if text in shown), None)


# A step's condition: the tool waits for input, which only its container's
# state tells when it has written nothing but the start of a JSON document
# (the proxy holds that back): once the container runs, and a second later.
WAITING = object()


class Waiting:
    def __init__(self, label):
        self.label, self.since = label, None

    def __call__(self, shown):
        if self.since is None and container_runs(self.label):
            self.since = time.monotonic()
        return self.since is not None and time.monotonic() - self.since > 1.0


def condition(when, label):
    return Waiting(label) if when is WAITING else lambda shown: when in shown


def wine_reads_keys(fd):
    """Whether Wine's console reads the terminal key by key yet: it turns
    line input off only when a program first reads the console, and keys
    typed before that would pass the terminal's own line rules."""
    return not termios.tcgetattr(fd)[3] & termios.ICANON


def run_on_terminal(arguments, extra_args=(), steps=(), terminal=False, label=None, program=None):
    """Runs the proxy (or program) with the arguments under console_parent on
    a terminal. steps: (when, keys) in order; once the console shows the text
    when (or, for WAITING, the tool waits), the keys are typed. With terminal,
    the configuration asks for one."""
    extra = list(extra_args) + (["-t"] if terminal else []) + (["--label", label] if label else [])
    config = {"image": IMAGE, "root": windows_path(SCRATCH), "extraArgs": extra}
    environment = dict(os.environ, TARQ_DOCKER_PROXY_CONFIG=json.dumps(config), TARQ_PODMAN_BRIDGE_PORT=SERVICE_PORT,
                       TARQ_PODMAN_BRIDGE_TOKEN=SERVICE_TOKEN, WINEPATH=windows_path(BRIDGE_FOLDER))
    command = [WINE_RUN, CONSOLE_PARENT, "--read-after", windows_path(program or PROXY), *arguments]
    steps = [(condition(when, label), keys) for when, keys in steps] + [(condition("[reading]", label), b"after\r")]
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(WINE_RUN, command, environment)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    # Ctrl+Z is a key for the console, not the terminal's suspend.
    attributes = termios.tcgetattr(fd)
    attributes[6][termios.VSUSP] = b"\0"
    termios.tcsetattr(fd, termios.TCSANOW, attributes)
    run, start = Run(), time.monotonic()
    try:
        while time.monotonic() - start < RUN_TIMEOUT:
            if steps and wine_reads_keys(fd) and steps[0][0](run.shown):
                os.write(fd, steps.pop(0)[1])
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
    if match := re.search(r"\[status (\d+)\]", run.shown):
        run.status = int(match.group(1))
    if match := re.search(r"\[read (.*)\]", run.shown):
        run.read_after = match.group(1)
    return run


class TerminalTest(unittest.TestCase):
    def run_row(self, name, arguments, extra_args=(), steps=(), terminal=False, program=None):
        label = "tarq.test.run=" + uuid.uuid4().hex
        run = run_on_terminal(arguments, extra_args, steps, terminal, label, program)
        context = f"{name}\nshown:\n{run.shown}\nraw: {run.raw!r}"
        self.assertEqual("after", run.read_after, "the console took no input after the run\n" + context)
        deadline = time.monotonic() + 10
        while containers(label) and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual([], containers(label), "a container was left\n" + context)
        return run, context

    def test_console_rows(self):
        sh = ["--entrypoint", "/bin/sh"]
        is_a_terminal = ["-c", "[ -t 0 ] && [ -t 1 ] && echo yes-a-terminal || echo not-a-terminal"]
        trap = ["-c", "trap 'echo caught; exit 42' INT; echo waiting; while :; do sleep 1; done"]
        rows = [
            # name, terminal, extraArgs, arguments, steps, status, a line the console shows
            ("the tool sees a terminal", True, sh, is_a_terminal, [], 0, r"^yes-a-terminal$"),
            ("and none without", False, sh, is_a_terminal, [], 0, r"^not-a-terminal$"),
            ("Ctrl+C reaches a tool that traps SIGINT, its status comes back", True, sh, trap,
             [("waiting", b"\x03")], 42, r"caught$"),
            # filestat - counts a typed line: on a terminal "hello" and a line
            # feed, Ctrl+D ending the input
            ("a typed line ends in a line feed alone", True, [], ["-"],
             [(WAITING, b"hello\r"), ("hello", b"\x04")], 0, r'"bytes":6[,}]'),
            # at a console without one, "hello" and CR LF, Ctrl+Z and Enter
            # ending the input
            ("and in CR LF without", False, [], ["-"], [(WAITING, b"hello\r"), ("hello", b"\x1a\r")], 0,
             r'"bytes":7[,}]'),
            ("Ctrl+C with --init on a terminal: 130, the output before it kept", True, ["--init"], ["-"],
             [(WAITING, b"\x03")], 130, r'\{"-":\{'),
            ("Ctrl+C with --init without a terminal: 130, the output before it kept", False, ["--init"], ["-"],
             [(WAITING, b"\x03")], 130, r'\{"-":\{'),
        ]
        for name, terminal, extra_args, arguments, steps, status, want in rows:
            with self.subTest(name):
                run, context = self.run_row(name, arguments, extra_args, steps, terminal)
                self.assertEqual(status, run.status, context)
                self.assertRegex(run.shown, re.compile(want, re.MULTILINE), context)

    def test_colour_only_on_a_terminal(self):
        for terminal in (True, False):
            with self.subTest(terminal=terminal):
                run, context = self.run_row("ls --color=auto", ["--color=auto", "-d", "/bin"],
                                            ["--entrypoint", "/bin/ls"], terminal=terminal)
                self.assertEqual(0, run.status, context)
                self.assertRegex(run.shown, re.compile("^/bin$", re.MULTILINE), context)
                coloured = re.search(r"\x1b\[[0-9;]*34m/bin", run.raw)  # bold blue, a folder's
                self.assertEqual(terminal, bool(coloured), context)

    def test_a_buffering_tool_shows_its_first_line_as_it_prints_it_only_on_a_terminal(self):
        # twolines prints a line, sleeps a second and prints another; C's
        # stdio holds both until the exit unless its output is a terminal.
        for terminal in (True, False):
            with self.subTest(terminal=terminal):
                run, context = self.run_row("twolines", [], ["--entrypoint", "/usr/local/bin/twolines"],
                                            terminal=terminal)
                self.assertEqual(0, run.status, context)
                first, second = run.first_seen("first line"), run.first_seen("second line")
                self.assertIsNotNone(first, context)
                self.assertIsNotNone(second, context)
                print(f"terminal={terminal}: first line at {first:.2f} s, second at {second:.2f} s")
                if terminal:
                    self.assertGreater(second - first, 0.5, context)
                else:
                    self.assertLess(second - first, 0.5, context)

    def test_docker_gives_the_terminal_the_window_size_of_its_console_output(self):
        # docker.exe itself on the console, as no proxy runs it: the size it
        # follows is that of its own standard output.
        bridge = os.path.join(BRIDGE_FOLDER, "docker.exe")
        run, context = self.run_row("stty size", ["run", "--rm", "-t", "--entrypoint", "/bin/stty", IMAGE, "size"],
                                    program=bridge)
        self.assertEqual(0, run.status, context)
        self.assertRegex(run.shown, re.compile(rf"^{ROWS} {COLUMNS}$", re.MULTILINE), context)


def main():
    global WINE_RUN, CONSOLE_PARENT, PROXY, BRIDGE_FOLDER, SCRATCH, SERVICE_PORT, SERVICE_TOKEN
    if len(sys.argv) != 7:
        print(__doc__.split("\n\n")[-1], file=sys.stderr)
        return 2
    WINE_RUN, CONSOLE_PARENT, PROXY, BRIDGE_FOLDER, state, SCRATCH = sys.argv[1:]
    if os.path.exists(os.path.join(state, "unavailable")):
        with open(os.path.join(state, "unavailable")) as f:
            print("skipped: podman cannot run containers on this machine:", f.readline().strip())
        return SKIP_STATUS
    try:
        with open(os.path.join(state, "port")) as port, open(os.path.join(state, "token")) as token:
            SERVICE_PORT, SERVICE_TOKEN = port.readline().strip(), token.readline().strip()
    except OSError:
        print(f"the podman bridge service is not running (no port or token in {state})", file=sys.stderr)
        return 1
    os.makedirs(SCRATCH, exist_ok=True)
    tests = unittest.defaultTestLoader.loadTestsFromTestCase(TerminalTest)
    return 0 if unittest.TextTestRunner(verbosity=2).run(tests).wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
