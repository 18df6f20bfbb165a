#!/usr/bin/env python3
"""Two builds of the same source in two folders, one after the other, with
different file times, time zones and umasks: tarq-docker-proxy.exe and the
zip come out byte for byte the same. Each copy builds only the product and
runs the release step (target `release`), not the tests."""

import json
import os
import shutil
import subprocess
import time

from release_testlib import Checks, arguments, clean_environment, read, sha256

args = arguments("--source-dir")
checks = Checks()
with open(os.path.join(args.build_dir, "release-settings.json")) as f:
    settings = json.load(f)
package = f"{settings['name']}-{settings['version']}-win64"

BUILDS = [
    # folder (under the work folder)           source file times   TZ        umask
    ("a/src",                                   "as checked out",   "UTC",    0o022),
    ("another-build/deeper/tarq-docker-proxy",  981173106,          "XST-9",  0o077),
]


def source_files(source):
    """The files of the source tree: what git tracks or would track, else
    everything but build/ and .git."""
    listing = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if listing.returncode == 0:
        names = [name for name in listing.stdout.decode().split("\0") if name]
    else:
        names = []
        for folder, subfolders, files in os.walk(source):
            if folder == source:
                subfolders[:] = [d for d in subfolders if d not in ("build", ".git")]
            names += [os.path.relpath(os.path.join(folder, name), source) for name in files]
    return [name for name in names if os.path.isfile(os.path.join(source, name))]


def build(folder, file_time, tz, umask):
    tree = os.path.join(args.work_dir, folder)
    for name in source_files(args.source_dir):
        target = os.path.join(tree, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(args.source_dir, name), target)
        if file_time != "as checked out":
            os.utime(target, (file_time, file_time))
    env = clean_environment(TZ=tz)
    log_path = os.path.join(args.work_dir, folder.replace("/", "_") + ".log")
    started = time.monotonic()
    with open(log_path, "w") as log:
        for command in ([settings["cmake"], "--preset", "windows"],
                        [settings["cmake"], "--build", "--preset", "windows", "--target", "release", "-j2"]):
            status = subprocess.run(command, cwd=tree, env=env, stdout=log, stderr=subprocess.STDOUT,
                                    preexec_fn=lambda: os.umask(umask)).returncode
            if status != 0:
                with open(log_path) as f:
                    print(f.read()[-6000:])
                raise SystemExit(f"{' '.join(command)} failed in {tree} (exit status {status})")
    print(f"built in {folder} (TZ={tz}, umask {umask:03o}, source times {file_time}): "
          f"{time.monotonic() - started:.0f} s", flush=True)
    out = os.path.join(tree, "build", "windows")
    return {"tarq-docker-proxy.exe": os.path.join(out, "tarq-docker-proxy.exe"),
            package + ".zip": os.path.join(out, "package", package + ".zip"),
            package + ".msi": os.path.join(out, "package", package + ".msi")}


def first_difference(a, b):
    data_a, data_b = read(a), read(b)
    for offset, (x, y) in enumerate(zip(data_a, data_b)):
        if x != y:
            return f"first differing byte at offset {offset:#x} of {len(data_a)} and {len(data_b)}"
    return f"lengths {len(data_a)} and {len(data_b)}"


results = [build(*b) for b in BUILDS]
for name in ("tarq-docker-proxy.exe", package + ".zip"):
    a, b = (r[name] for r in results)
    hashes = (sha256(a), sha256(b))
    print(f"{name}: sha256 {hashes[0]} and {hashes[1]}")
    checks.check(hashes[0] == hashes[1], f"{name} differs between the two builds: {first_difference(a, b)}")
# wixl gives every MSI a new package code and the time it was written.
print(f"{package}.msi (not compared): sha256 {' and '.join(sha256(r[package + '.msi']) for r in results)}")

if checks.failures == 0:
    for folder in {b[0].split("/")[0] for b in BUILDS}:
        shutil.rmtree(os.path.join(args.work_dir, folder))
checks.finish()
