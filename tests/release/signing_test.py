#!/usr/bin/env python3
"""Signing with a throwaway code-signing certificate that openssl makes here,
and a time-stamp server on the loopback interface that answers with
`openssl ts`: osslsigncode accepts the signed exe and MSI against that
certificate, with a valid time stamp, and rejects them against another
certificate or after one byte is changed; a copy of the signed exe under
a tool's name is accepted as well. The zip and the MSI carry the
signed exe; without its signature it is the built exe again. A wrong
password or an unreachable time-stamp server fails the step and leaves no
package. The password never shows in the output or in a file the step
writes."""

import http.server
import os
import shutil
import socket
import subprocess
import tempfile
import threading

from release_testlib import (Checks, arguments, clean_environment, files_under, msi_table, package_paths, read,
                             run_release, zip_member)

PASSWORD = "throwaway-pfx-password-7d1c"
# Bytes that occur once in the signed content: a message in the exe, the
# upgrade code in the MSI's string pool.
MARKERS = {"exe": b"unexpected end of JSON input", "msi": b"00A4E903-08A0-4D35-BDA6-0364AF1E17CA"}

args = arguments()
checks = Checks()
keys = tempfile.mkdtemp(prefix="tarq-signing-")  # key and password stay out of the build tree


def key(*names):
    return os.path.join(keys, *names)


def openssl(*command):
    subprocess.run(["openssl", *command], check=True, cwd=keys, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def certificate(name, subject, *extensions):
    command = ["req", "-x509", "-newkey", "rsa:2048", "-sha256", "-days", "2", "-nodes", "-keyout", f"{name}.key",
               "-out", f"{name}.pem", "-subj", f"/CN={subject}", "-addext", "basicConstraints=CA:FALSE"]
    for extension in extensions:
        command += ["-addext", extension]
    openssl(*command)


class TimeStampServer(http.server.BaseHTTPRequestHandler):
    """An RFC 3161 time-stamp authority: each request answered by openssl ts."""
    requests = 0

    def do_POST(self):
        query = self.rfile.read(int(self.headers["Content-Length"]))
        TimeStampServer.requests += 1
        reply = subprocess.run(["openssl", "ts", "-reply", "-config", key("tsa.cnf"), "-queryfile", "/dev/stdin",
                                "-inkey", key("tsa.key"), "-signer", key("tsa.pem")],
                               input=query, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        self.send_response(200 if reply else 500)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *_):
        pass


def verify(path, ca):
    result = subprocess.run(["osslsigncode", "verify", "-CAfile", key(f"{ca}.pem"), "-TSA-CAfile", key("tsa.pem"),
                             "-in", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            errors="replace")
    return result.returncode, result.stdout


def tampered(path):
    data = bytearray(read(path))
    marker = MARKERS["msi" if path.endswith(".msi") else "exe"]
    at = data.find(marker)
    if at < 0:
        raise SystemExit(f"{marker!r} not found in {path}")
    data[at] ^= 0x01
    copy = os.path.join(args.work_dir, "tampered-" + os.path.basename(path))
    with open(copy, "wb") as f:
        f.write(data)
    return copy


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


server = None
outputs = []
try:
    with open(key("password.txt"), "w") as f:
        f.write(PASSWORD + "\n")
    with open(key("wrong-password.txt"), "w") as f:
        f.write("not-the-password\n")
    certificate("signer", "tarq-docker-proxy test signer", "extendedKeyUsage=codeSigning",
                "keyUsage=digitalSignature")
    certificate("other", "another signer", "extendedKeyUsage=codeSigning", "keyUsage=digitalSignature")
    certificate("tsa", "test time-stamp authority", "extendedKeyUsage=critical,timeStamping",
                "keyUsage=critical,digitalSignature")
    openssl("pkcs12", "-export", "-inkey", "signer.key", "-in", "signer.pem", "-out", "signer.pfx",
            "-passout", f"file:{key('password.txt')}")
    with open(key("tsa.cnf"), "w") as f:
        f.write("[tsa]\ndefault_tsa = tsa_config\n[tsa_config]\n"
                f"serial = {key('tsa-serial')}\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\n"
                "digests = sha256, sha384, sha512\ness_cert_id_alg = sha256\n")
    server = http.server.HTTPServer(("127.0.0.1", 0), TimeStampServer)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    timestamp_url = f"http://127.0.0.1:{server.server_address[1]}/"

    def signing_run(label, password_file, url):
        env = clean_environment(TARQ_SIGN_PFX=key("signer.pfx"), TARQ_SIGN_PASSWORD_FILE=key(password_file))
        status, output = run_release(args, os.path.join(args.work_dir, label), env=env,
                                     extra=("--timestamp-url", url))
        outputs.append(output)
        return status, output

    # --- A signed release ---
    status, output = signing_run("signed", "password.txt", timestamp_url)
    checks.equal(0, status, "exit status of the signed release")
    lines = output.splitlines()
    checks.check(any(line.startswith("release: signed tarq-docker-proxy.exe, time stamp from") for line in lines),
                 "the step says the exe is signed and time-stamped")
    checks.check(any(line.startswith("release: signed") and line.endswith(".msi") for line in lines),
                 "the step says the MSI is signed")
    checks.check(not any("unsigned" in line for line in lines), "no line says unsigned")
    checks.equal(2, TimeStampServer.requests, "time stamps asked of the configured server (exe, MSI)")

    zip_path, msi_path, stage = package_paths(os.path.join(args.work_dir, "signed"))
    exe = os.path.join(stage, "tarq-docker-proxy.exe")
    # A tool of its own name is a copy of the exe: the same bytes, so the
    # same signature.
    named = os.path.join(args.work_dir, "lint.exe")
    shutil.copyfile(exe, named)
    VERIFY_CASES = [
        # file                    certificate  accepted
        (exe,                     "signer",    True),
        (named,                   "signer",    True),
        (named,                   "other",     False),
        (msi_path,                "signer",    True),
        (exe,                     "other",     False),
        (msi_path,                "other",     False),
        (tampered(exe),           "signer",    False),
        (tampered(msi_path),      "signer",    False),
    ]
    for path, ca, accepted in VERIFY_CASES:
        status, report = verify(path, ca)
        what = f"osslsigncode verify {os.path.basename(path)} against the {ca} certificate"
        if checks.check((status == 0) == accepted, f"{what}: exit status {status}, want "
                        f"{'success' if accepted else 'failure'}\n{report}") and accepted:
            checks.check("Timestamp Server Signature verification: ok" in report,
                         f"{what}: a valid time stamp\n{report}")

    built = read(os.path.join(args.build_dir, "tarq-docker-proxy.exe"))
    checks.check(read(exe) != built, "the staged exe is signed")
    checks.check(zip_member(zip_path, "/tarq-docker-proxy.exe") == read(exe), "the zip carries the signed exe")
    sizes = {row[2]: int(row[3]) for row in msi_table(msi_path, "File")}
    checks.equal(os.path.getsize(exe), sizes.get("tarq-docker-proxy.exe"), "size of the exe the MSI carries")
    # How a published exe is checked against a build of its source.
    unsigned = os.path.join(args.work_dir, "unsigned.exe")
    subprocess.run(["osslsigncode", "remove-signature", "-in", exe, "-out", unsigned], check=True,
                   stdout=subprocess.DEVNULL)
    checks.check(read(unsigned) == built, "the signed exe without its signature is the built exe")

    # --- Failures leave nothing to publish ---
    FAILURE_CASES = [
        # label              password file            time-stamp server
        ("wrong-password",   "wrong-password.txt",    timestamp_url),
        ("no-time-stamp",    "password.txt",          f"http://127.0.0.1:{closed_port()}/"),
    ]
    for label, password_file, url in FAILURE_CASES:
        status, output = signing_run(label, password_file, url)
        checks.check(status != 0, f"{label}: the step fails")
        checks.check("signing tarq-docker-proxy.exe failed" in output, f"{label}: the step says what failed")
        left = sorted(os.listdir(os.path.join(args.work_dir, label)))
        checks.equal([], left, f"{label}: files left in the output folder")

    # --- The password stays secret ---
    for output in outputs:
        checks.check(PASSWORD not in output, "the password is not in the step's output")
    written = list(files_under(args.work_dir)) + [os.path.join(args.build_dir, name)
                                                  for name in ("CMakeCache.txt", "release-settings.json")]
    for path in written:
        checks.check(PASSWORD.encode() not in read(path), f"the password is not in {path}")
finally:
    if server:
        server.shutdown()
    shutil.rmtree(keys, ignore_errors=True)

checks.finish()
