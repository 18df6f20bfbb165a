#!/usr/bin/env python3
"""Linux side of the development docker.exe: runs "podman" for it.

Wine can start a Linux program from the Windows side, but that program gets
neither the caller's pipes nor a faithful exit status. So docker.exe (the
bridge, docker_bridge_win32.cpp) connects to this service over loopback TCP,
sends its argument vector, and the two relay standard input, standard
output, standard error and the exit status as frames:

    one byte type, four bytes big-endian length, the payload

    bridge -> service  H  hello: token, current folder, then each argument,
                          every field ended by a NUL byte
                       I  standard input bytes
                       E  end of standard input
    service -> bridge  O  standard output bytes
                       R  standard error bytes
                       X  exit status, four bytes big-endian, then the end

A connection whose hello does not carry the token of this run (taken from
TARQ_PODMAN_BRIDGE_TOKEN) is closed before anything runs. The vector is run
as one podman command with no shell; only mount sources on Wine's drives
(Z:\\tmp\\x) are rewritten to Linux paths (/tmp/x).
"""

import argparse
import hmac
import os
import re
import shlex
import signal
import socket
import socketserver
import struct
import subprocess
import sys
import threading

HEADER = struct.Struct(">cI")
MAX_HELLO = 1 << 20  # a Windows command line holds at most 32767 characters
HELLO_TIMEOUT = 10.0
TOKEN_VARIABLE = "TARQ_PODMAN_BRIDGE_TOKEN"
MOUNT_SPECIAL = re.compile(r'[,"\r\n]')
DRIVE_PATH = re.compile(r"^([A-Za-z]):(?:[\\/](.*))?$", re.DOTALL)


def wine_drives(wineprefix):
    """Drive letter (lower case) -> Linux folder, from the prefix's dosdevices."""
    drives = {"z": "/"}
    if not wineprefix:
        return drives
    devices = os.path.join(wineprefix, "dosdevices")
    try:
        names = os.listdir(devices)
    except OSError:
        return drives
    for name in names:
        if len(name) == 2 and name[1] == ":" and name[0].isalpha():
            target = os.path.realpath(os.path.join(devices, name))
            if os.path.isdir(target):
                drives[name[0].lower()] = target
    return drives


def linux_path(path, drives):
    """Z:\\tmp\\x -> /tmp/x for a drive Wine knows; other texts unchanged."""
    match = DRIVE_PATH.match(path)
    if not match or match.group(1).lower() not in drives:
        return path
    base = drives[match.group(1).lower()].rstrip("/")
    rest = (match.group(2) or "").replace("\\", "/")
    return base + "/" + rest


def split_mount(value):
    """Splits a comma-separated mount record (RFC 4180 quoting) into fields."""
    fields, field, quoted, i = [], [], False, 0
    while i < len(value):
        c = value[i]
        if quoted:
            if c == '"' and value[i + 1:i + 2] == '"':
                field.append('"')
                i += 1
            elif c == '"':
                quoted = False
            else:
                field.append(c)
        elif c == '"':
            quoted = True
        elif c == ",":
            fields.append("".join(field))
            field = []
        else:
            field.append(c)
        i += 1
    fields.append("".join(field))
    return fields


def join_mount(fields):
    return ",".join('"' + f.replace('"', '""') + '"' if MOUNT_SPECIAL.search(f) else f for f in fields)


def translate_mount(value, drives):
    fields = split_mount(value)
    changed = False
    for i, field in enumerate(fields):
        key, sep, path = field.partition("=")
        if sep and key.lower() in ("source", "src"):
            translated = linux_path(path, drives)
            if translated != path:
                fields[i] = key + "=" + translated
                changed = True
    return join_mount(fields) if changed else value


def translate_vector(vector, drives):
    """The vector with every --mount source on a Wine drive made a Linux path."""
    out, i = list(vector), 0
    while i < len(out):
        if out[i].startswith("--mount="):
            out[i] = "--mount=" + translate_mount(out[i][len("--mount="):], drives)
        elif out[i] == "--mount" and i + 1 < len(out):
            out[i + 1] = translate_mount(out[i + 1], drives)
            i += 1
        i += 1
    return out


def parse_hello(payload):
    """token, current folder, arguments; None when the payload is malformed."""
    if not payload.endswith(b"\0"):
        return None
    try:
        fields = payload[:-1].decode("utf-8").split("\0")
    except UnicodeDecodeError:
        return None
    if len(fields) < 2:
        return None
    return fields[0], fields[1], fields[2:]


def exit_status(returncode):
    return 128 - returncode if returncode < 0 else returncode


def receive_exactly(sock, size):
    data = bytearray()
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        if not chunk:
            return None
        data += chunk
    return bytes(data)


def receive_frame(sock, limit):
    header = receive_exactly(sock, HEADER.size)
    if header is None:
        return None
    kind, size = HEADER.unpack(header)
    if size > limit:
        return None
    payload = receive_exactly(sock, size)
    return None if payload is None else (kind, payload)


class Connection:
    """One docker.exe run: the socket, the podman process and their pumps."""

    def __init__(self, sock, config):
        self.sock = sock
        self.config = config
        self.send_lock = threading.Lock()
        self.process = None
        self.input_ended = False

    def send(self, kind, payload):
        with self.send_lock:
            try:
                self.sock.sendall(HEADER.pack(kind, len(payload)) + payload)
            except OSError:
                pass  # the bridge is gone; the process is stopped by pump_input

    def pump_output(self, stream, kind):
        for chunk in iter(lambda: stream.read1(1 << 16), b""):
            self.send(kind, chunk)

    def pump_input(self):
        stdin = self.process.stdin
        while True:
            try:
                frame = receive_frame(self.sock, 1 << 24)
            except OSError:
                frame = None
            if frame is None:
                break
            kind, payload = frame
            if kind == b"I" and stdin:
                try:
                    stdin.write(payload)
                    stdin.flush()
                except OSError:  # podman no longer reads its input
                    stdin = None
            elif kind == b"E":
                self.input_ended = True
                if stdin:
                    try:
                        stdin.close()
                    except OSError:
                        pass
                    stdin = None
        # The connection ended: the bridge has exited or been stopped, so
        # nobody is left to receive the run's results.
        if self.process.poll() is None:
            self.process.terminate()

    def run(self, directory, vector):
        command = [self.config.podman] + translate_vector(vector, self.config.drives)
        cwd = linux_path(directory, self.config.drives)
        try:
            self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, cwd=cwd if os.path.isdir(cwd) else None)
        except OSError as error:
            self.send(b"R", f"podman bridge: cannot start {self.config.podman}: {error}\n".encode())
            self.send(b"X", struct.pack(">I", 127))
            return
        pumps = [threading.Thread(target=self.pump_output, args=(self.process.stdout, b"O"), daemon=True),
                 threading.Thread(target=self.pump_output, args=(self.process.stderr, b"R"), daemon=True)]
        for pump in pumps:
            pump.start()
        threading.Thread(target=self.pump_input, daemon=True).start()
        status = exit_status(self.process.wait())
        for pump in pumps:
            pump.join()
        self.process.stdout.close()
        self.process.stderr.close()
        log(f"exit status {status}: {shlex.join(command)}")
        self.send(b"X", struct.pack(">I", status))


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        config = self.server.config
        self.request.settimeout(HELLO_TIMEOUT)
        try:
            frame = receive_frame(self.request, MAX_HELLO)
        except OSError:
            frame = None
        hello = parse_hello(frame[1]) if frame and frame[0] == b"H" else None
        if hello is None or not hmac.compare_digest(hello[0].encode(), config.token.encode()):
            log("refused a connection without this run's token")
            return
        self.request.settimeout(None)
        Connection(self.request, config).run(hello[1], hello[2])


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def log(text):
    print("podman bridge:", text, file=sys.stderr, flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0, help="loopback port; 0 picks a free one")
    parser.add_argument("--port-file", help="file to write the port to once listening")
    parser.add_argument("--wineprefix", default=os.environ.get("WINEPREFIX"),
                        help="Wine prefix whose drives mount sources may name (Z: is always /)")
    parser.add_argument("--podman", default="podman")
    config = parser.parse_args()
    config.token = os.environ.get(TOKEN_VARIABLE, "")
    if len(config.token) < 16:
        parser.error(f"{TOKEN_VARIABLE} must hold a token of at least 16 characters")
    config.drives = wine_drives(config.wineprefix)

    server = Server(("127.0.0.1", config.port), Handler)
    server.config = config
    if config.port_file:
        temporary = config.port_file + ".new"
        with open(temporary, "w") as f:
            f.write(f"{server.server_address[1]}\n")
        os.replace(temporary, config.port_file)
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    log(f"listening on 127.0.0.1:{server.server_address[1]}")
    server.serve_forever()
    server.server_close()


if __name__ == "__main__":
    main()
