#!/usr/bin/env python3
"""Linux side of the development docker.exe: runs "podman" for it.

Wine can start a Linux program from the Windows side, but that program gets
neither the caller's pipes nor a faithful exit status. So docker.exe (the
bridge, docker_bridge_win32.cpp) connects to this service over loopback TCP,
sends its argument vector, and the two relay standard input, standard
output, standard error and the exit status as frames:

    one byte type, four bytes big-endian length, the payload

    bridge -> service  H  hello: token, current folder, "tty" when the run
                          has a terminal (docker's -t) or else nothing, then
                          each argument, every field ended by a NUL byte
                       I  standard input bytes
                       E  end of standard input
                       S  a signal for the container's first process, by
                          name ("INT" for Ctrl+C and Ctrl+Break): docker.exe's
                          --sig-proxy; the run goes on to the container's
                          own end and status
                       W  the terminal's size: columns, then rows, two bytes
                          big-endian each
    service -> bridge  O  standard output bytes
                       R  standard error bytes
                       X  exit status, four bytes big-endian, then the end

A connection whose hello does not carry the token of this run (taken from
TARQ_PODMAN_BRIDGE_TOKEN) is closed before anything runs. The vector is run
as one podman command with no shell; only mount sources on Wine's drives
(Z:\\tmp\\x) are rewritten to Linux paths (/tmp/x), and a run's container
gets a label of its own, by which a signal finds it.

With a terminal, podman runs on a pseudo-terminal, in raw mode so that it
passes the bytes on unchanged: the container's own terminal echoes, turns
the Enter key's CR into a line feed and Ctrl+C into SIGINT, and merges the
tool's standard error into its standard output (O). R then carries podman's
own messages only, and E changes nothing: a terminal's input has no end.

When the connection ends before podman does (docker.exe was ended, or its
window closed), podman is stopped, and after STOP_TIMEOUT seconds the
container is removed by force, so that nothing is left running.
"""

import argparse
import fcntl
import hmac
import os
import queue
import re
import secrets
import shlex
import signal
import socket
import socketserver
import struct
import subprocess
import sys
import termios
import threading
import time
import tty

HEADER = struct.Struct(">cI")
MAX_HELLO = 1 << 20  # a Windows command line holds at most 32767 characters
HELLO_TIMEOUT = 10.0
INPUT_QUEUE = 256  # standard input frames held for a tool that does not read yet
STOP_TIMEOUT = 10.0  # docker stop's own default
RUN_LABEL = "tarq.bridge.run"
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


def label_vector(vector, label):
    """The vector with the label added to its run's options; unchanged when it runs no container."""
    for head in (["run"], ["container", "run"]):
        if vector[:len(head)] == head:
            return head + ["--label", label] + vector[len(head):]
    return list(vector)


def parse_hello(payload):
    """token, current folder, whether the run has a terminal, arguments; None when malformed."""
    if not payload.endswith(b"\0"):
        return None
    try:
        fields = payload[:-1].decode("utf-8").split("\0")
    except UnicodeDecodeError:
        return None
    if len(fields) < 3 or fields[2] not in ("", "tty"):
        return None
    return fields[0], fields[1], fields[2] == "tty", fields[3:]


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
        self.label = RUN_LABEL + "=" + secrets.token_hex(16)
        self.terminal = None  # the pseudo-terminal's own end, when the run has one
        self.terminal_lock = threading.Lock()  # closed at the end, while sizes may still come
        self.input = queue.Queue(INPUT_QUEUE)  # chunks for podman's standard input; None ends it
        self.finished = threading.Event()

    def send(self, kind, payload):
        with self.send_lock:
            try:
                self.sock.sendall(HEADER.pack(kind, len(payload)) + payload)
            except OSError:
                pass  # the bridge is gone; podman is stopped by read_frames

    def pump_output(self, stream, kind):
        for chunk in iter(lambda: stream.read1(1 << 16), b""):
            self.send(kind, chunk)

    def pump_terminal(self):
        while True:
            try:
                chunk = os.read(self.terminal, 1 << 16)
            except OSError:  # EIO: every process on the terminal has ended
                break
            if not chunk:
                break
            self.send(b"O", chunk)

    def write_terminal(self, data):
        while data:
            data = data[os.write(self.terminal, data):]

    def write_input(self, write, close):
        """Writes the input frames in order on a thread of its own, so that a
        tool that does not read holds up neither signals nor sizes."""
        while not self.finished.is_set() and (chunk := self.input.get()) is not None:
            if write:
                try:
                    write(chunk)
                except OSError:  # podman no longer reads its input
                    write = None
        if close:
            try:
                close()
            except OSError:
                pass

    def queue_input(self, chunk):
        """Waits while the tool does not read, unless the run ends meanwhile."""
        while not self.finished.is_set():
            try:
                self.input.put(chunk, timeout=0.5)
                return
            except queue.Full:
                pass

    def container_ids(self, every=False):
        command = [self.config.podman, "ps", "--quiet", "--no-trunc", "--filter", "label=" + self.label]
        found = subprocess.run(command + (["--all"] if every else []), capture_output=True, text=True)
        return found.stdout.split()

    def forward_signal(self, payload):
        """The signal to the container's first process, as docker.exe's
        --sig-proxy passes it on; one that comes before the container runs
        waits for it."""
        name = payload.decode("ascii", "replace")
        if "SIG" + name not in signal.Signals.__members__:
            return
        while self.process.poll() is None:
            ids = self.container_ids()
            if ids:
                log(f"signal {name} for {' '.join(ids)}")
                subprocess.run([self.config.podman, "kill", "--signal", name] + ids,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                return
            time.sleep(0.1)

    def resize(self, payload):
        if self.terminal is None or len(payload) != 4:
            return
        columns, rows = struct.unpack(">HH", payload)
        with self.terminal_lock:
            if self.terminal is None:
                return  # the run has ended
            fcntl.ioctl(self.terminal, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        # podman follows its terminal's size on SIGWINCH, which the kernel
        # sends only where the terminal is the controlling one.
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGWINCH)

    def read_frames(self):
        ended = False
        while True:
            try:
                frame = receive_frame(self.sock, 1 << 24)
            except OSError:
                frame = None
            if frame is None:
                break
            kind, payload = frame
            if kind == b"I" and not ended:
                self.queue_input(payload)
            elif kind == b"E" and not ended:
                ended = True
                self.queue_input(None)
            elif kind == b"S":
                threading.Thread(target=self.forward_signal, args=(payload,), daemon=True).start()
            elif kind == b"W":
                self.resize(payload)
        # The connection ended: the bridge has exited or been stopped, so
        # nobody is left to receive the run's results.
        self.stop()

    def stop(self):
        if self.process.poll() is not None:
            return
        self.process.terminate()
        try:
            self.process.wait(STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            # A first process that ignores SIGTERM, as docker stop ends one.
            subprocess.run([self.config.podman, "rm", "--force"] + self.container_ids(every=True),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                self.process.wait(STOP_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()

    def start(self, command, cwd, terminal):
        """podman, with the pumps that relay its output and input."""
        if not terminal:
            self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, cwd=cwd)
            stdin = self.process.stdin
            return [(self.pump_output, (self.process.stdout, b"O")), (self.pump_output, (self.process.stderr, b"R")),
                    (self.write_input, (lambda data: (stdin.write(data), stdin.flush()), stdin.close))]
        self.terminal, child = os.openpty()
        try:
            tty.setraw(child)
            self.process = subprocess.Popen(command, stdin=child, stdout=child, stderr=subprocess.PIPE, cwd=cwd,
                                            start_new_session=True)
        except OSError:
            os.close(self.terminal)
            raise
        finally:
            os.close(child)
        return [(self.pump_terminal, ()), (self.pump_output, (self.process.stderr, b"R")),
                (self.write_input, (self.write_terminal, None))]

    def run(self, directory, terminal, vector):
        translated = translate_vector(vector, self.config.drives)
        command = [self.config.podman] + label_vector(translated, self.label)
        cwd = linux_path(directory, self.config.drives)
        try:
            pumps = self.start(command, cwd if os.path.isdir(cwd) else None, terminal)
        except OSError as error:
            self.send(b"R", f"podman bridge: cannot start {self.config.podman}: {error}\n".encode())
            self.send(b"X", struct.pack(">I", 127))
            return
        threads = [threading.Thread(target=target, args=args, daemon=True) for target, args in pumps]
        for thread in threads:
            thread.start()
        threading.Thread(target=self.read_frames, daemon=True).start()
        status = exit_status(self.process.wait())
        output_pumps, writer = threads[:2], threads[2]
        for thread in output_pumps:
            thread.join()
        # With podman gone, writing its input fails at once.
        self.finished.set()
        try:
            self.input.put_nowait(None)
        except queue.Full:
            pass  # the writer sees finished after its chunk
        writer.join()
        self.process.stderr.close()
        if terminal:
            with self.terminal_lock:
                os.close(self.terminal)
                self.terminal = None
        else:
            self.process.stdout.close()
        log(f"exit status {status}: {shlex.join([self.config.podman] + translated)}")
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
        Connection(self.request, config).run(hello[1], hello[2], hello[3])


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
