#!/usr/bin/env python3
"""The release step: from a built Windows tree, the zip and the MSI.

    python3 packaging/release.py --build-dir build/windows

`bash scripts/release` runs it after building, through the CMake target
`release`. It writes into <build>/package/ (or --output-dir):

    tarq-docker-proxy-<version>-win64/      the files as installed
    tarq-docker-proxy-<version>-win64.zip   that folder, written reproducibly
    tarq-docker-proxy-<version>-win64.msi   installs them per machine, on PATH
    SHA256SUMS

Signing is optional. When TARQ_SIGN_PFX names a PKCS#12 file (certificate
and private key), the exe is signed before it goes into the zip and the MSI,
and then the MSI is signed, with osslsigncode. TARQ_SIGN_PASSWORD_FILE names
a file holding the PFX password; osslsigncode reads it itself (-readpass), so
the password is never on a command line, in the output or in the build tree.
The RFC 3161 time-stamp server comes from the CMake setting
TARQ_SIGN_TIMESTAMP_URL (empty: no time stamp). Without TARQ_SIGN_PFX the
package is built unsigned, and one line says so. A certificate that is given
but cannot be used is an error: nothing is left in the output then.

The zip is the same byte for byte for the same source: entries in a fixed
order, fixed permissions, no owner, and every time the commit time of the
source (SOURCE_DATE_EPOCH when set).
"""

import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import uuid
import xml.etree.ElementTree as ET
import zipfile

WIX_NS = "http://schemas.microsoft.com/wix/2006/wi"
# The earliest time a zip entry can hold (1980-01-01, the MS-DOS epoch); also
# the zip time when the source has no commit to take one from.
ZIP_EPOCH_MIN = 315532800
ZIP_EPOCH_MAX = 4354819198  # 2107-12-31


class ReleaseError(Exception):
    pass


def say(text):
    print(f"release: {text}", flush=True)


def run(command, what, cwd=None):
    """Runs a tool, showing its output only when it fails."""
    try:
        result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                errors="replace")
    except FileNotFoundError:
        raise ReleaseError(f"{what}: {command[0]} not found (bash scripts/install-deps installs it)")
    if result.returncode != 0:
        raise ReleaseError(f"{what} failed (exit status {result.returncode}):\n{result.stdout.rstrip()}")
    return result.stdout


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


# --- Time of the source --------------------------------------------------------


def git(source_dir, *args):
    result = subprocess.run(["git", "-C", source_dir, *args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True)
    if result.returncode != 0:
        raise OSError(f"git {args[0]} failed")
    return result.stdout.strip()


def source_time(source_dir):
    """The time the zip gives its entries: SOURCE_DATE_EPOCH, else the commit
    time of the checkout, else the earliest zip time. Never the clock."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"]), "SOURCE_DATE_EPOCH"
    try:
        # Only the source tree's own repository counts, not one it was copied into.
        if os.path.realpath(git(source_dir, "rev-parse", "--show-toplevel")) == os.path.realpath(source_dir):
            commit, stamp = git(source_dir, "log", "-1", "--format=%H %ct").split()
            if git(source_dir, "status", "--porcelain", "--untracked-files=no"):
                say(f"note: the source has changes not in commit {commit[:12]}; "
                    "this package is not the build of that commit")
            return int(stamp), f"commit {commit[:12]}"
    except (OSError, ValueError):
        pass
    return ZIP_EPOCH_MIN, "no commit found, fixed time"


# --- The zip -------------------------------------------------------------------


def tree_entries(root):
    """Every folder and file under root, as relative paths with '/', sorted."""
    entries = []
    for folder, subfolders, files in os.walk(root):
        subfolders.sort()
        relative = os.path.relpath(folder, root).replace(os.sep, "/")
        prefix = "" if relative == "." else relative + "/"
        entries += [(prefix + name, True) for name in subfolders]
        entries += [(prefix + name, False) for name in files]
    return sorted(entries)


def write_zip(path, stage_dir, top, epoch):
    """The stage folder as the zip's one top folder. Entries in byte order of
    their names, every time the same, fixed permissions (never those on disk,
    which follow the builder's umask), no owner and no extra fields, deflate
    at level 9."""
    date_time = time.gmtime(min(max(epoch, ZIP_EPOCH_MIN), ZIP_EPOCH_MAX))[:6]

    def entry(name, mode, dos_attributes):
        info = zipfile.ZipInfo(name, date_time)
        info.create_system = 3  # Unix, so that unzip there applies the mode
        info.external_attr = (mode << 16) | dos_attributes
        return info

    folder = (0o40755, 0x10)  # FILE_ATTRIBUTE_DIRECTORY
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr(entry(top + "/", *folder), b"")
        for name, is_folder in tree_entries(stage_dir):
            if is_folder:
                archive.writestr(entry(f"{top}/{name}/", *folder), b"")
                continue
            with open(os.path.join(stage_dir, name), "rb") as f:
                data = f.read()
            mode = 0o100755 if name.endswith(".exe") else 0o100644
            archive.writestr(entry(f"{top}/{name}", mode, 0x20),  # FILE_ATTRIBUTE_ARCHIVE
                             data, compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)


# --- The MSI -------------------------------------------------------------------

# WiX's Environment element as a row of the MSI Environment table: the action
# and the flags become prefixes of the name, Part places [~] (the current
# value) in the value.
ENVIRONMENT_ACTIONS = {"set": "=", "create": "+", "remove": "!"}
ENVIRONMENT_ATTRIBUTES = {"Id", "Name", "Value", "Action", "Part", "System", "Permanent", "Separator"}


def environment_row(element, component):
    attributes = element.attrib
    unknown = set(attributes) - ENVIRONMENT_ATTRIBUTES
    if unknown:
        raise ReleaseError(f"Environment {attributes.get('Id')}: attributes not handled: {sorted(unknown)}")
    try:
        name = ENVIRONMENT_ACTIONS[attributes.get("Action", "set")]
    except KeyError:
        raise ReleaseError(f"Environment {attributes.get('Id')}: unknown Action {attributes['Action']!r}")
    if attributes.get("Permanent", "no") == "no":
        name += "-"  # removed when the component is removed
    if attributes.get("System", "no") == "yes":
        name += "*"  # the machine's variable rather than the user's
    name += attributes["Name"]
    value = attributes.get("Value", "")
    separator = attributes.get("Separator", ";")
    part = attributes.get("Part", "all")
    if part == "last":
        value = "[~]" + separator + value
    elif part == "first":
        value = value + separator + "[~]"
    elif part != "all":
        raise ReleaseError(f"Environment {attributes.get('Id')}: unknown Part {part!r}")
    row = (attributes["Id"], name, value, component)
    if any("'" in field for field in row):
        raise ReleaseError(f"Environment {attributes['Id']}: a quote cannot be written into the table")
    return row


def split_environment(wxs_path, out_path):
    """Writes the WiX source without its Environment elements, which wixl
    cannot read, and returns them as Environment table rows. Also returns the
    upgrade code."""
    ET.register_namespace("", WIX_NS)
    tree = ET.parse(wxs_path)
    rows = []
    for component in tree.iter(f"{{{WIX_NS}}}Component"):
        for element in component.findall(f"{{{WIX_NS}}}Environment"):
            rows.append(environment_row(element, component.get("Id")))
            component.remove(element)
    tree.write(out_path, encoding="utf-8", xml_declaration=True)
    product = tree.getroot().find(f"{{{WIX_NS}}}Product")
    return rows, product.get("UpgradeCode")


def build_msi(wxs_path, stage_dir, version, out_path, work_dir):
    plain_wxs = os.path.join(work_dir, "product.wxs")
    rows, upgrade_code = split_environment(wxs_path, plain_wxs)
    # Each version is one product: a rebuild of the same version does not
    # install beside the first, a newer version replaces it.
    product_code = "{" + str(uuid.uuid5(uuid.UUID(upgrade_code), version)).upper() + "}"
    # wixl takes only relative Source paths, so it runs in the stage folder.
    run(["wixl", "--arch", "x64", "-D", f"Version={version}", "-D", f"ProductCode={product_code}",
         "-D", "StageDir=.", "-o", out_path, plain_wxs], "wixl", cwd=stage_dir)
    if rows:
        queries = ["CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, "
                   "`Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, "
                   "`Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)"]
        queries += ["INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) "
                    "VALUES ('{}', '{}', '{}', '{}')".format(*row) for row in rows]
        # The standard actions that apply the table, at their standard places:
        # before RemoveFiles (3500) and after InstallFiles (4000).
        queries += ["INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) "
                    f"VALUES ('{action}', {sequence})"
                    for action, sequence in (("RemoveEnvironmentStrings", 3300), ("WriteEnvironmentStrings", 5200))]
        command = ["msibuild", out_path]
        for query in queries:
            command += ["-q", query]
        run(command, "msibuild (Environment table)")


# --- Signing -------------------------------------------------------------------


class Signer:
    def __init__(self, timestamp_url):
        self.pfx = os.environ.get("TARQ_SIGN_PFX", "")
        self.password_file = os.environ.get("TARQ_SIGN_PASSWORD_FILE", "")
        self.timestamp_url = timestamp_url
        if self.pfx and not os.path.isfile(self.pfx):
            raise ReleaseError(f"TARQ_SIGN_PFX names no file: {self.pfx}")
        if self.password_file and not os.path.isfile(self.password_file):
            raise ReleaseError(f"TARQ_SIGN_PASSWORD_FILE names no file: {self.password_file}")

    def enabled(self):
        return bool(self.pfx)

    def sign(self, path):
        # The command carries paths only; it is not printed.
        command = ["osslsigncode", "sign", "-pkcs12", self.pfx]
        if self.password_file:
            command += ["-readpass", self.password_file]
        command += ["-h", "sha256", "-n", "tarq-docker-proxy"]
        if self.timestamp_url:
            command += ["-ts", self.timestamp_url]
        signed = path + ".signed"
        try:
            run(command + ["-in", path, "-out", signed], f"signing {os.path.basename(path)}")
            os.replace(signed, path)
        finally:
            if os.path.exists(signed):
                os.remove(signed)


# --- The whole step -------------------------------------------------------------


def release(settings, output_dir, version):
    name = f"{settings['name']}-{version}-win64"
    stage_dir = os.path.join(output_dir, name)
    zip_path = os.path.join(output_dir, name + ".zip")
    msi_path = os.path.join(output_dir, name + ".msi")
    sums_path = os.path.join(output_dir, "SHA256SUMS")
    outputs = [stage_dir, zip_path, msi_path, sums_path]

    def remove_outputs():
        for path in outputs:
            if os.path.isdir(path):
                shutil.rmtree(path)
            elif os.path.exists(path):
                os.remove(path)

    signer = Signer(settings["timestamp_url"])
    os.makedirs(output_dir, exist_ok=True)
    remove_outputs()
    try:
        # The project's install rules decide what ships.
        run([settings["cmake"], "--install", settings["build_dir"], "--prefix", stage_dir], "cmake --install")
        exe = os.path.join(stage_dir, settings["name"] + ".exe")
        say(f"{os.path.basename(exe)} as built: sha256 {sha256(exe)}")

        if signer.enabled():
            signer.sign(exe)
            stamp = f"time stamp from {signer.timestamp_url}" if signer.timestamp_url else \
                "no time stamp (TARQ_SIGN_TIMESTAMP_URL is empty)"
            say(f"signed {os.path.basename(exe)}, {stamp}")
        else:
            say("unsigned: no code-signing certificate given (TARQ_SIGN_PFX is not set)")

        epoch, origin = source_time(settings["source_dir"])
        write_zip(zip_path, stage_dir, name, epoch)
        say(f"zip entry times {time.strftime('%Y-%m-%d %H:%M:%S UTC', time.gmtime(epoch))} ({origin})")

        with tempfile.TemporaryDirectory(prefix=".msi-", dir=output_dir) as work_dir:
            build_msi(settings["wxs"], stage_dir, version, msi_path, work_dir)
        if signer.enabled():
            signer.sign(msi_path)
            say(f"signed {os.path.basename(msi_path)}")

        with open(sums_path, "w") as sums:
            for path in (zip_path, msi_path):
                sums.write(f"{sha256(path)}  {os.path.basename(path)}\n")
        for path in (zip_path, msi_path):
            say(f"wrote {path} ({os.path.getsize(path)} bytes, sha256 {sha256(path)})")
    except BaseException:
        remove_outputs()
        raise


def main():
    parser = argparse.ArgumentParser(description="Builds the release zip and MSI from a built Windows tree.")
    parser.add_argument("--build-dir", required=True, help="the configured and built Windows tree (build/windows)")
    parser.add_argument("--output-dir", help="where the packages go (default: <build-dir>/package)")
    parser.add_argument("--version", help="the package version (default: the version of project()); "
                        "the exe keeps its own. Tests use it to make a newer package")
    parser.add_argument("--timestamp-url", help="the RFC 3161 time-stamp server for signing "
                        "(default: the CMake setting TARQ_SIGN_TIMESTAMP_URL; empty: none)")
    args = parser.parse_args()

    build_dir = os.path.abspath(args.build_dir)
    with open(os.path.join(build_dir, "release-settings.json")) as f:
        settings = json.load(f)
    settings["build_dir"] = build_dir
    if args.timestamp_url is not None:
        settings["timestamp_url"] = args.timestamp_url
    try:
        release(settings, os.path.abspath(args.output_dir or os.path.join(build_dir, "package")),
                args.version or settings["version"])
    except ReleaseError as error:
        print(f"release: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
