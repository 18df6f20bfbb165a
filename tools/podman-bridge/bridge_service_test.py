"""Tests of the podman bridge service: the path and mount rewriting, and the
relay over a real loopback socket with a stand-in podman: pipes and a
pseudo-terminal, signals for the container, and the stop when the bridge
goes."""

import json
import os
import signal
import socket
import stat
import struct
import sys
import tempfile
import threading
import time
import unittest

import bridge_service as bridge

DRIVES = {"z": "/", "c": "/prefix/drive_c"}


class LinuxPathTest(unittest.TestCase):
    def test_table(self):
        cases = [
            ("Z:\\tmp\\x", "/tmp/x"),
            ("z:/tmp/x", "/tmp/x"),
            ("Z:\\", "/"),
            ("Z:", "/"),
            ("C:\\users\\me", "/prefix/drive_c/users/me"),
            ("Z:\\tmp\\a, b", "/tmp/a, b"),
            ("Q:\\x", "Q:\\x"),  # a drive Wine does not have
            ("Z:tmp", "Z:tmp"),  # relative to the drive's current folder
            ("\\\\server\\share", "\\\\server\\share"),
            ("/workspace", "/workspace"),
            ("tmp\\x", "tmp\\x"),
        ]
        for path, want in cases:
            self.assertEqual(want, bridge.linux_path(path, DRIVES), path)


class TranslateMountTest(unittest.TestCase):
    def test_table(self):
        cases = [
            ("type=bind,source=Z:\\tmp\\x,target=/workspace", "type=bind,source=/tmp/x,target=/workspace"),
            ('type=bind,"source=Z:\\tmp\\a, b",target=/tarq-host/1,readonly',
             'type=bind,"source=/tmp/a, b",target=/tarq-host/1,readonly'),
            ('type=bind,"source=Z:\\say ""hi""",target=/t', 'type=bind,"source=/say ""hi""",target=/t'),
            ('type=bind,"source=Z:\\line\nbreak",target=/t', 'type=bind,"source=/line\nbreak",target=/t'),
            ("type=bind,src=C:\\data,target=/d", "type=bind,src=/prefix/drive_c/data,target=/d"),
            # left exactly as written when no source changes
            ('type=bind,"source=/already/linux",target=/t', 'type=bind,"source=/already/linux",target=/t'),
            ("type=bind,source=Q:\\x,target=/t", "type=bind,source=Q:\\x,target=/t"),
            ("type=tmpfs,target=Z:\\x", "type=tmpfs,target=Z:\\x"),  # only sources are host paths
        ]
        for value, want in cases:
            self.assertEqual(want, bridge.translate_mount(value, DRIVES), value)

    def test_split_is_undone_by_join(self):
        for fields in (["a", "b,c", 'd"e', "", "f\r\ng"], ["only"], [""]):
            self.assertEqual(fields, bridge.split_mount(bridge.join_mount(fields)), fields)


class TranslateVectorTest(unittest.TestCase):
    def test_table(self):
        mount = "type=bind,source=Z:\\r,target=/workspace"
        linux = "type=bind,source=/r,target=/workspace"
        cases = [
            (["run", "--mount", mount, "img", "Z:\\r\\x"], ["run", "--mount", linux, "img", "Z:\\r\\x"]),
            (["run", "--mount=" + mount, "img"], ["run", "--mount=" + linux, "img"]),
            (["run", "--mount", mount, "--mount", mount], ["run", "--mount", linux, "--mount", linux]),
            (["run", "img", "--mount"], ["run", "img", "--mount"]),  # nothing follows
            (["run", "-v", "Z:\\r:/r", "img"], ["run", "-v", "Z:\\r:/r", "img"]),
        ]
        for vector, want in cases:
            self.assertEqual(want, bridge.translate_vector(vector, DRIVES), vector)


class LabelVectorTest(unittest.TestCase):
    def test_table(self):
        cases = [
            (["run", "--rm", "img"], ["run", "--label", "L", "--rm", "img"]),
            (["container", "run", "img", "run"], ["container", "run", "--label", "L", "img", "run"]),
            (["version"], ["version"]),  # no container: nothing to label
            (["ps", "run"], ["ps", "run"]),
            ([], []),
        ]
        for vector, want in cases:
            self.assertEqual(want, bridge.label_vector(vector, "L"), vector)


class ParseHelloTest(unittest.TestCase):
    def test_table(self):
        cases = [
            (b"tok\0Z:\\w\0\0", ("tok", "Z:\\w", False, [])),
            (b"tok\0Z:\\w\0\0run\0\0", ("tok", "Z:\\w", False, ["run", ""])),  # an empty argument stays
            (b"tok\0Z:\\w\0tty\0run\0-t\0", ("tok", "Z:\\w", True, ["run", "-t"])),
            (b"tok\0Z:\\w\0yes\0run\0", None),  # no such terminal field
            (b"tok\0Z:\\w\0", None),  # no terminal field
            (b"tok\0Z:\\w\0\0run", None),  # the last field is not ended
            (b"tok\0", None),
            (b"", None),
            (b"tok\0\xff\0\0", None),  # not UTF-8
        ]
        for payload, want in cases:
            self.assertEqual(want, bridge.parse_hello(payload), payload)


STAND_IN = """#!{python}
# Stand-in podman.
#   run: prints its arguments, how much input it read, its folder, whether
#     its standard input and output are terminals and the terminal's size,
#     and says "to stderr" on standard error. On a terminal it reads one line
#     rather than to the end. --exit=N ends it with N; --wait reads nothing
#     and waits for SIGINT, then ends with 130; --stubborn ignores SIGTERM
#     meanwhile.
#   ps --filter label=L: the container of the run labelled L, while it runs.
#   kill --signal S ID, rm --force ID: signal that run, SIGKILL it.
# Each command is noted in the file STAND_IN_MARK.
import json, os, signal, sys, time
mark = os.environ["STAND_IN_MARK"]
args = sys.argv[1:]
open(mark, "a").write((args[0] if args[0] == "run" else " ".join(args)) + "\\n")
running = mark + ".run"  # the run's label and process id
if args[0] == "ps":
    label = args[args.index("--filter") + 1][len("label="):]
    if os.path.exists(running):
        run_label, pid = open(running).read().split()
        if run_label == label:
            print("container-" + pid)
    sys.exit(0)
if args[0] in ("kill", "rm"):
    number = signal.Signals["SIG" + args[args.index("--signal") + 1]] if args[0] == "kill" else signal.SIGKILL
    os.kill(int(args[-1][len("container-"):]), number)
    sys.exit(0)
terminal = os.isatty(0)
if "--wait" in args:  # ready for signals before it says anything
    if "--stubborn" in args:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
    signal.signal(signal.SIGINT, lambda *_: sys.exit(130))
    label = args[args.index("--label") + 1]
    open(running + ".new", "w").write(label + " " + str(os.getpid()))
    os.replace(running + ".new", running)
    data = b""
else:
    data = sys.stdin.buffer.readline() if terminal else sys.stdin.buffer.read()
size = list(os.get_terminal_size(0)) if terminal else None
out = {{"args": args, "input": data.decode(), "cwd": os.getcwd(), "terminal": [terminal, os.isatty(1)], "size": size}}
sys.stdout.write(json.dumps(out) + "\\n")
sys.stdout.flush()
sys.stderr.write("to stderr")
if "--wait" in args:
    while True:
        time.sleep(0.05)
status = [int(a[7:]) for a in args if a.startswith("--exit=")]
sys.exit(status[0] if status else 0)
"""


class RelayTest(unittest.TestCase):
    TOKEN = "0123456789abcdef0123456789abcdef"

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        podman = os.path.join(self.folder.name, "podman")
        with open(podman, "w") as f:
            f.write(STAND_IN.format(python=sys.executable))
        os.chmod(podman, stat.S_IRWXU)
        self.mark = os.path.join(self.folder.name, "mark")
        os.environ["STAND_IN_MARK"] = self.mark

        class Config:
            pass

        config = Config()
        config.podman, config.token, config.drives = podman, self.TOKEN, {"z": "/"}
        self.server = bridge.Server(("127.0.0.1", 0), bridge.Handler)
        self.server.config = config
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def tearDown(self):
        self.server.shutdown()
        self.server.server_close()
        self.folder.cleanup()

    def marks(self):
        if not os.path.exists(self.mark):
            return []
        with open(self.mark) as f:
            return f.read().splitlines()

    def frame(self, kind, payload):
        return bridge.HEADER.pack(kind, len(payload)) + payload

    def exchange(self, frames, later=()):
        """Sends the frames, and each of later once the output holds its text;
        returns stdout, stderr and the exit status (None if none came)."""
        out, err, status, later = b"", b"", None, list(later)
        with socket.create_connection(self.server.server_address, timeout=20) as sock:
            sock.sendall(b"".join(self.frame(kind, payload) for kind, payload in frames))
            while later and later[0][0] is None:
                sock.sendall(self.frame(*later.pop(0)[1]))
            while (frame := bridge.receive_frame(sock, 1 << 24)) is not None:
                kind, payload = frame
                if kind == b"O":
                    out += payload
                elif kind == b"R":
                    err += payload
                elif kind == b"X":
                    status = struct.unpack(">I", payload)[0]
                    break
                while later and later[0][0] in out:
                    sock.sendall(self.frame(*later.pop(0)[1]))
        return out, err, status

    def hello(self, token, *arguments, folder="Z:\\", terminal=False):
        return b"H", "\0".join([token, folder, "tty" if terminal else "", *arguments, ""]).encode()

    def test_runs_the_vector_and_relays_everything(self):
        folder = self.folder.name
        cases = [
            # arguments, input chunks, status
            (["run", "--mount", "type=bind,source=Z:\\tmp,target=/w", "img", "Z:\\tmp"], [], 0),
            (["run", "img", "a b", "", "--exit=3"], [b"one", b"two"], 3),
            (["run", "img", "--exit=125"], [b"x" * 100000], 125),
            (["version"], [b"in"], 0),
        ]
        for arguments, chunks, status in cases:
            frames = [self.hello(self.TOKEN, *arguments, folder="Z:" + folder.replace("/", "\\"))]
            frames += [(b"I", chunk) for chunk in chunks] + [(b"E", b"")]
            out, err, got = self.exchange(frames)
            self.assertEqual(status, got, arguments)
            self.assertEqual(b"to stderr", err)
            got = json.loads(out)
            if arguments[0] == "run":  # the run's own label comes first
                self.assertEqual(["--label"], got["args"][1:2], got["args"])
                self.assertTrue(got["args"][2].startswith(bridge.RUN_LABEL + "="), got["args"])
                del got["args"][1:3]
            want_args = bridge.translate_vector(arguments, {"z": "/"})
            self.assertEqual({"args": want_args, "input": "".join(c.decode() for c in chunks), "cwd": folder,
                              "terminal": [False, False], "size": None}, got)

    def test_a_terminal_merges_the_output_and_passes_the_input_unchanged(self):
        frames = [self.hello(self.TOKEN, "run", "-t", "img", terminal=True), (b"W", struct.pack(">HH", 101, 33)),
                  (b"I", b"typed\rline\n"), (b"E", b"")]
        out, err, status = self.exchange(frames)
        self.assertEqual(0, status)
        self.assertEqual(b"to stderr", err)  # podman's own standard error stays apart
        got = json.loads(out)  # nothing echoed, no CR LF made
        self.assertEqual(([True, True], [101, 33], "typed\rline\n"), (got["terminal"], got["size"], got["input"]))

    def test_a_signal_reaches_the_container_and_the_run_goes_on_to_its_status(self):
        for terminal in (False, True):
            frames = [self.hello(self.TOKEN, "run", "img", "--wait", terminal=terminal)]
            # sent at once: it waits for the container to run
            out, err, status = self.exchange(frames, [(None, (b"S", b"INT"))])
            self.assertEqual(130, status, terminal)
            self.assertTrue(any(m.startswith("kill --signal INT container-") for m in self.marks()), self.marks())
            os.remove(self.mark)
            os.remove(self.mark + ".run")

    def test_an_unknown_signal_is_not_sent(self):
        frames = [self.hello(self.TOKEN, "run", "img", "--exit=4"), (b"S", b"NOSUCH"), (b"E", b"")]
        self.assertEqual(4, self.exchange(frames)[2])
        self.assertNotIn("kill", " ".join(self.marks()))

    def test_when_the_bridge_goes_podman_is_stopped_and_at_last_the_container_removed(self):
        bridge.STOP_TIMEOUT, saved = 0.5, bridge.STOP_TIMEOUT
        try:
            for stubborn in ([], ["--stubborn"]):
                with socket.create_connection(self.server.server_address, timeout=20) as sock:
                    sock.sendall(self.frame(*self.hello(self.TOKEN, "run", "img", "--wait", *stubborn)))
                    bridge.receive_frame(sock, 1 << 24)  # the run has begun
                deadline = time.time() + 10
                while time.time() < deadline and not self.stopped(stubborn):
                    time.sleep(0.1)
                self.assertTrue(self.stopped(stubborn), (stubborn, self.marks()))
                os.remove(self.mark)
                os.remove(self.mark + ".run")
        finally:
            bridge.STOP_TIMEOUT = saved

    def stopped(self, stubborn):
        """Whether the run's process has ended: by SIGTERM, or when stubborn, removed by force."""
        if not os.path.exists(self.mark + ".run"):
            return False
        with open(self.mark + ".run") as f:
            run = f.read().split()[1]
        try:
            os.kill(int(run), 0)
            return False
        except ProcessLookupError:
            return not stubborn or any(m.startswith("rm --force") for m in self.marks())

    def test_refuses_without_the_token(self):
        cases = [
            [self.hello("wrong-token-wrong-token", "run", "img")],
            [self.hello(self.TOKEN[:-1], "run", "img")],
            [self.hello("", "run", "img")],
            [(b"I", b"data"), self.hello(self.TOKEN, "run", "img")],  # hello must come first
            [(b"H", self.TOKEN.encode())],  # malformed hello
        ]
        for frames in cases:
            out, err, status = self.exchange(frames)
            self.assertEqual((b"", b"", None), (out, err, status), frames)
        self.assertFalse(os.path.exists(self.mark), "podman ran for a refused connection")


if __name__ == "__main__":
    unittest.main()
