#!/usr/bin/env python3
"""The proxy on a real console over the real engine, as a person uses it.

Each run has a terminal of its own (on_terminal.py), the proxy on its
console with the bridge docker.exe on its search path and the filestat
image. After every run one more line is read from the console, which shows
that it takes input again, and no container of the run may be left.

usage: terminal_engine_test.py WINE_RUN CONSOLE_PARENT PROXY BRIDGE_FOLDER STATE SCRATCH
(Linux paths). Exits with 77, a skip, when podman cannot run containers
here.
"""

import json
import os
import re
import signal
import subprocess
import sys
import time
import unittest
import uuid

from on_terminal import COLUMNS, ROWS, group_processes, run_on_terminal, windows_path

IMAGE = "localhost/tarq-filestat:1"
SKIP_STATUS = 77
CONTAINERS_CONF = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "podman-bridge",
                               "containers.conf")

# Set by main from the arguments.
WINE_RUN = CONSOLE_PARENT = PROXY = BRIDGE_FOLDER = SCRATCH = ""
SERVICE_PORT = SERVICE_TOKEN = ""


def podman(*arguments):
    environment = dict(os.environ, CONTAINERS_CONF=os.environ.get("CONTAINERS_CONF", CONTAINERS_CONF))
    return subprocess.run(["podman", *arguments], capture_output=True, text=True, env=environment).stdout


def containers(label):
    return podman("ps", "--all", "--quiet", "--filter", "label=" + label).split()


def container_runs(label):
    return bool(podman("ps", "--quiet", "--filter", "label=" + label).split())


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


def kill_proxy(group):
    """As taskkill /F and Task Manager end a program: under Wine, SIGKILL."""
    for pid, command in group_processes(group):
        if command.endswith("\\tarq-docker-proxy.exe"):
            os.kill(pid, signal.SIGKILL)


def run_proxy(arguments, extra_args, steps, terminal, label, program=None, read_after=True):
    """The proxy (or program) with the arguments at the console, and after it
    a line read. steps: (when, keys); once the console shows the text when
    (or, for WAITING, the tool waits), the keys are typed. With terminal, the
    configuration has "terminal": "auto"."""
    config = {"image": IMAGE, "root": windows_path(SCRATCH), "extraArgs": list(extra_args) + ["--label", label]}
    if terminal:
        config["terminal"] = "auto"
    environment = dict(os.environ, TARQ_DOCKER_PROXY_CONFIG=json.dumps(config), TARQ_PODMAN_BRIDGE_PORT=SERVICE_PORT,
                       TARQ_PODMAN_BRIDGE_TOKEN=SERVICE_TOKEN, WINEPATH=windows_path(BRIDGE_FOLDER))
    return run_on_terminal(WINE_RUN, CONSOLE_PARENT, windows_path(program or PROXY), arguments, environment,
                           [(condition(when, label), keys) for when, keys in steps], read_after)


class TerminalTest(unittest.TestCase):
    def run_row(self, name, arguments, extra_args=(), steps=(), terminal=False, program=None, read_after=True):
        label = "tarq.test.run=" + uuid.uuid4().hex
        run = run_proxy(arguments, extra_args, steps, terminal, label, program, read_after)
        context = f"{name}\nshown:\n{run.shown}\nraw: {run.raw!r}"
        if read_after:
            self.assertEqual("after", run.marker("read"), "the console took no input after the run\n" + context)
        # podman stops when the bridge goes, and at the latest after its
        # stop timeout the container is removed by force
        deadline = time.monotonic() + 30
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
            ("the tool is told the console window's size", True, sh, ["-c", "echo size=$COLUMNS,$LINES"], [], 0,
             rf"^size={COLUMNS},{ROWS}$"),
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

    def test_nothing_is_left_when_the_proxy_is_killed(self):
        # As taskkill /F ends it, while the tool waits for input: the proxy's
        # job ends docker.exe, and the service then stops podman. (Wine's
        # console takes no input after a read that a killed process left.)
        for terminal in (True, False):
            with self.subTest(terminal=terminal):
                run, context = self.run_row("killed", ["-"], ["--init"], [(WAITING, kill_proxy)], terminal,
                                            read_after=False)
                self.assertIsNotNone(run.status, context)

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
