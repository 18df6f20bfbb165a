"""Tests of the podman bridge service: the path and mount rewriting, and the
relay over a real loopback socket with a stand-in podman."""

import json
import os
import socket
import stat
import struct
import sys
import tempfile
import threading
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


class ParseHelloTest(unittest.TestCase):
    def test_table(self):
        cases = [
            (b"tok\0Z:\\w\0", ("tok", "Z:\\w", [])),
            (b"tok\0Z:\\w\0run\0\0", ("tok", "Z:\\w", ["run", ""])),  # an empty argument stays
            (b"tok\0Z:\\w", None),  # the last field is not ended
            (b"tok\0", None),
            (b"", None),
            (b"tok\0\xff\0", None),  # not UTF-8
        ]
        for payload, want in cases:
            self.assertEqual(want, bridge.parse_hello(payload), payload)


STAND_IN = """#!{python}
# Stand-in podman: prints its arguments and how much input it read, and ends
# with the status named by an argument --exit=N.
import json, os, sys
data = sys.stdin.buffer.read()
sys.stdout.write(json.dumps({{"args": sys.argv[1:], "input": len(data), "cwd": os.getcwd()}}))
sys.stderr.write("to stderr")
open(os.environ["STAND_IN_MARK"], "a").write("ran\\n")
status = [int(a[7:]) for a in sys.argv if a.startswith("--exit=")]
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

    def exchange(self, frames):
        """Sends the frames; returns stdout, stderr and the exit status (None if none came)."""
        out, err, status = b"", b"", None
        with socket.create_connection(self.server.server_address, timeout=20) as sock:
            for kind, payload in frames:
                sock.sendall(bridge.HEADER.pack(kind, len(payload)) + payload)
            while (frame := bridge.receive_frame(sock, 1 << 24)) is not None:
                kind, payload = frame
                if kind == b"O":
                    out += payload
                elif kind == b"R":
                    err += payload
                elif kind == b"X":
                    status = struct.unpack(">I", payload)[0]
                    break
        return out, err, status

    def hello(self, token, *arguments, folder="Z:\\"):
        return b"H", "\0".join([token, folder, *arguments, ""]).encode()

    def test_runs_the_vector_and_relays_everything(self):
        folder = self.folder.name
        cases = [
            # arguments, input chunks, status
            (["run", "--mount", "type=bind,source=Z:\\tmp,target=/w", "img", "Z:\\tmp"], [], 0),
            (["run", "img", "a b", "", "--exit=3"], [b"one", b"two"], 3),
            (["run", "img", "--exit=125"], [b"x" * 100000], 125),
        ]
        for arguments, chunks, status in cases:
            frames = [self.hello(self.TOKEN, *arguments, folder="Z:" + folder.replace("/", "\\"))]
            frames += [(b"I", chunk) for chunk in chunks] + [(b"E", b"")]
            out, err, got = self.exchange(frames)
            self.assertEqual(status, got, arguments)
            self.assertEqual(b"to stderr", err)
            want_args = bridge.translate_vector(arguments, {"z": "/"})
            self.assertEqual({"args": want_args, "input": sum(map(len, chunks)), "cwd": folder}, json.loads(out))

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
