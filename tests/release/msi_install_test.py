#!/usr/bin/env python3
"""The MSI under Wine, in a Wine prefix of its own: `msiexec /i ... /qn`
installs the files per machine and puts their folder on the system PATH, so
that a fresh `cmd /c` runs the proxy by its bare name; a newer MSI replaces
the older one, and the older one then refuses to install; `msiexec /x ...
/qn` removes the files, the folder and the PATH entry again."""

import json
import os
import re
import shutil
import subprocess
import time

from release_testlib import Checks, arguments, clean_environment, package_paths, read, run_release

INSTALL_DIR = r"C:\Program Files\tarq-docker-proxy" + "\\"
FILES = ["LICENSE.txt", "USAGE.txt", "tarq-docker-proxy.exe"]
CONFIG_ERROR = "tarq-docker-proxy: invalid TARQ_DOCKER_PROXY_CONFIG: unexpected end of JSON input"
ENVIRONMENT_KEY = r"HKLM\System\CurrentControlSet\Control\Session Manager\Environment"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"

args = arguments()
checks = Checks()
with open(os.path.join(args.build_dir, "release-settings.json")) as f:
    version = json.load(f)["version"]
major_minor, patch = version.rsplit(".", 1)
newer = f"{major_minor}.{int(patch) + 1}"

packages = {}
for label, package_version in (("older", version), ("newer", newer)):
    status, _ = run_release(args, os.path.join(args.work_dir, label), extra=("--version", package_version))
    if status != 0:
        raise SystemExit(f"the release step failed for {package_version}")
    packages[label] = package_paths(os.path.join(args.work_dir, label))

prefix = os.path.join(args.work_dir, "wineprefix")
wine_env = clean_environment(WINEPREFIX=prefix, WINEDEBUG="-all")
wine_env.pop("TARQ_DOCKER_PROXY_CONFIG", None)
installed = os.path.join(prefix, "drive_c", "Program Files", "tarq-docker-proxy")


def wine(*command):
    # Started from a folder outside the install folder, as a fresh process:
    # it sees only what the registry holds.
    started = time.monotonic()
    result = subprocess.run(["wine", *command], env=wine_env, cwd=args.work_dir, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace")
    print(f"wine {' '.join(command)}: exit status {result.returncode}, {time.monotonic() - started:.1f} s",
          flush=True)
    return result.returncode, result.stdout, result.stderr


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def msiexec(action, msi):
    status, out, err = wine("msiexec", action, windows_path(msi), "/qn")
    checks.equal(0, status, f"msiexec {action} {os.path.basename(msi)} exit status\n{out}{err}")


def path_entries():
    status, out, _ = wine("reg", "query", ENVIRONMENT_KEY, "/v", "PATH")
    match = re.search(r"^\s+PATH\s+REG_\w+\s+(.*?)\r?$", out, re.MULTILINE | re.IGNORECASE)
    checks.check(status == 0 and match, f"the system PATH is readable:\n{out}")
    return [entry for entry in (match.group(1) if match else "").split(";") if entry]


def installed_products():
    """(DisplayName, DisplayVersion) of each tarq-docker-proxy in Programs and Features."""
    _, out, _ = wine("reg", "query", UNINSTALL_KEY, "/s")
    products, current = [], None
    for line in out.splitlines():
        if line.startswith("HKEY_"):
            current = {}
            products.append(current)
        elif current is not None:
            field = re.match(r"^\s+(DisplayName|DisplayVersion)\s+REG_SZ\s+(.*?)\r?$", line)
            if field:
                current[field.group(1)] = field.group(2)
    return [p.get("DisplayVersion") for p in products if p.get("DisplayName") == "tarq-docker-proxy"]


def runs_by_bare_name():
    status, out, err = wine("cmd", "/c", "tarq-docker-proxy")
    return status, err.strip()


try:
    # A wineserver that stays up between the commands (and ends by itself 10 s
    # after the last one, should this script be killed), and the prefix made
    # by a run whose output goes nowhere: the background programs that Wine
    # starts then hold no pipe of ours, which would keep every later command
    # waiting until they exit.
    os.makedirs(prefix)
    subprocess.run(["wineserver", "-p10"], env=wine_env, check=True)
    status = subprocess.run(["wine", "cmd", "/c", "exit", "0"], env=wine_env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    checks.equal(0, status, "exit status of the first command in a new Wine prefix")
    path_before = path_entries()
    checks.check(INSTALL_DIR not in path_before, f"{INSTALL_DIR} is not on PATH before: {path_before}")

    msiexec("/i", packages["older"][1])
    checks.equal(FILES, sorted(os.listdir(installed)) if os.path.isdir(installed) else None, "installed files")
    stage = packages["older"][2]
    for name in FILES:
        target = os.path.join(installed, name)
        checks.check(os.path.isfile(target) and read(target) == read(os.path.join(stage, name)),
                     f"{name} is installed as packaged")
    checks.equal(path_before + [INSTALL_DIR], path_entries(), "system PATH after install: the folder appended")
    checks.equal([version], installed_products(), "installed versions")
    checks.equal((1, CONFIG_ERROR), runs_by_bare_name(), "exit status and message of the proxy found through PATH")

    # The newer package removes the older one first: one product, one entry.
    msiexec("/i", packages["newer"][1])
    checks.equal([newer], installed_products(), "installed versions after the upgrade")
    # Wine's msiexec leaves the separator of a removed entry behind (Windows
    # takes it out too), so the value now holds an empty entry, and Wine's
    # cmd ends its PATH search at an empty entry (Windows' skips it). The
    # entries themselves are checked here; the run by bare name is checked
    # after the first install.
    checks.equal(path_before + [INSTALL_DIR], path_entries(), "system PATH entries after the upgrade")
    checks.equal(FILES, sorted(os.listdir(installed)) if os.path.isdir(installed) else None,
                 "installed files after the upgrade")
    # The older package refuses to install over the newer one.
    status, _, _ = wine("msiexec", "/i", windows_path(packages["older"][1]), "/qn")
    checks.check(status != 0, "msiexec /i of the older package fails once the newer one is installed")
    checks.equal([newer], installed_products(), "installed versions after trying the older package")

    msiexec("/x", packages["newer"][1])
    checks.check(not os.path.exists(installed), f"{installed} is gone after uninstall")
    checks.equal(path_before, path_entries(), "system PATH after uninstall")
    checks.equal([], installed_products(), "installed versions after uninstall")
    checks.check(CONFIG_ERROR not in runs_by_bare_name()[1], "the proxy is no longer found through PATH")
finally:
    # This prefix's own wineserver, and nothing else.
    subprocess.run(["wineserver", "-k"], env=wine_env, stderr=subprocess.DEVNULL)

if checks.failures == 0:
    shutil.rmtree(prefix, ignore_errors=True)
checks.finish()
