#!/usr/bin/env python3
"""The release step without a certificate: it succeeds and says in one line
that the package is unsigned; the zip holds exactly the product's files in
one folder, written reproducibly; the MSI installs the same files per machine
under the 64-bit Program Files folder, appends that folder to the system PATH,
and carries the project's version and the upgrade code that never changes."""

import json
import os
import sys
import zipfile

from release_testlib import Checks, arguments, msi_table, package_paths, read, run_release

# Changing it would make a new release install beside the old one instead of
# replacing it.
UPGRADE_CODE = "{00A4E903-08A0-4D35-BDA6-0364AF1E17CA}"
FILES = ["LICENSE.txt", "USAGE.txt", "tarq-docker-proxy.exe"]

args = arguments()
checks = Checks()
with open(os.path.join(args.build_dir, "release-settings.json")) as f:
    version = json.load(f)["version"]
name = f"tarq-docker-proxy-{version}-win64"

status, output = run_release(args, os.path.join(args.work_dir, "first"))
checks.equal(0, status, "exit status of the unsigned release")
unsigned_lines = [line for line in output.splitlines() if "unsigned" in line]
checks.equal(1, len(unsigned_lines), "lines that say the package is unsigned")
checks.check(not any(line.startswith("release: signed") for line in output.splitlines()), "nothing is signed")
zip_path, msi_path, stage = package_paths(os.path.join(args.work_dir, "first"))
checks.equal(name + ".zip", os.path.basename(zip_path), "zip name")
checks.check(os.path.isfile(msi_path), f"{msi_path} written")

# --- The zip ---
with zipfile.ZipFile(zip_path) as archive:
    infos = archive.infolist()
    checks.equal([name + "/"] + [f"{name}/{file}" for file in FILES], [i.filename for i in infos],
                 "zip entries, in this order")
    checks.equal(1, len({i.date_time for i in infos}), "distinct entry times in the zip")
    checks.equal([b""] * len(infos), [i.extra for i in infos], "extra fields (owner, times) in the zip")
    usage = archive.read(f"{name}/USAGE.txt")
    checks.check(b"\r\n" in usage and usage.count(b"\n") == usage.count(b"\r\n"), "USAGE.txt has CRLF line ends")
    # The exe is linked stripped: the zip carries the build's own file, so
    # anyone who builds the source can compare the two.
    checks.check(archive.read(f"{name}/tarq-docker-proxy.exe") == read(os.path.join(args.build_dir,
                                                                                   "tarq-docker-proxy.exe")),
                 "the zip's exe is the built exe, byte for byte")

# --- The MSI ---
files = msi_table(msi_path, "File")
checks.equal(FILES, sorted(row[2] for row in files), "files the MSI installs (the zip's files)")
for file_id, _, file_name, size, *_ in files:
    checks.equal(os.path.getsize(os.path.join(stage, file_name)), int(size), f"size of {file_name} in the MSI")
directories = {row[0]: row[1:] for row in msi_table(msi_path, "Directory")}
checks.equal(("ProgramFiles64Folder", "tarq-docker-proxy"), directories.get("INSTALLDIR"),
             "install folder (parent, name)")
checks.equal(("TARGETDIR", "."), directories.get("ProgramFiles64Folder"), "the 64-bit Program Files folder")
components = msi_table(msi_path, "Component")
checks.check(all(int(row[3]) & 256 for row in components), "every component is 64-bit (attribute 256)")
program = [row for row in components if row[0] == "Program"]
checks.equal(["ProgramExe"], [row[5] for row in program], "key path of the component that sets PATH")
exe_row = [row for row in files if row[2] == "tarq-docker-proxy.exe"]
checks.equal(["Program"], [row[1] for row in exe_row], "component of the exe")

# The system PATH (*), set on install (=) and taken out on uninstall (-),
# with the folder appended to the current value ([~]).
checks.equal([("PathEntry", "=-*PATH", "[~];[INSTALLDIR]", "Program")], msi_table(msi_path, "Environment"),
             "Environment table")
sequence = {row[0]: int(row[2]) for row in msi_table(msi_path, "InstallExecuteSequence")}
for before, after in (("RemoveEnvironmentStrings", "RemoveFiles"), ("InstallFiles", "WriteEnvironmentStrings"),
                      ("InstallInitialize", "RemoveEnvironmentStrings"),
                      ("WriteEnvironmentStrings", "InstallFinalize")):
    checks.check(before in sequence and after in sequence and sequence[before] < sequence[after],
                 f"{before} runs before {after}: {sequence.get(before)} < {sequence.get(after)}")

properties = dict(msi_table(msi_path, "Property"))
checks.equal(version, properties.get("ProductVersion"), "ProductVersion (project() version)")
checks.equal(UPGRADE_CODE, properties.get("UpgradeCode"), "UpgradeCode")
checks.equal("1", properties.get("ALLUSERS"), "ALLUSERS (per machine)")
upgrade = msi_table(msi_path, "Upgrade")
checks.check(any(row[0] == UPGRADE_CODE and row[2] == version and row[6] == "WIX_UPGRADE_DETECTED"
                 for row in upgrade), f"older versions are found for replacing: {upgrade}")

# A rebuild of the same version is the same product; another version is
# another product with the same upgrade code.
newer = version.rsplit(".", 1)[0] + "." + str(int(version.rsplit(".", 1)[1]) + 1)
product_codes = {}
for label, extra in (("rebuild", ()), ("newer", ("--version", newer))):
    status, _ = run_release(args, os.path.join(args.work_dir, label), extra=extra)
    checks.equal(0, status, f"exit status of the {label} release")
    other = dict(msi_table(package_paths(os.path.join(args.work_dir, label))[1], "Property"))
    product_codes[label] = other.get("ProductCode")
    checks.equal(UPGRADE_CODE, other.get("UpgradeCode"), f"UpgradeCode of the {label}")
checks.equal(properties.get("ProductCode"), product_codes["rebuild"], "ProductCode of a rebuild")
checks.check(product_codes["newer"] != properties.get("ProductCode"), "a newer version has its own ProductCode")

# --- WiX Environment elements as Environment table rows (wixl cannot) ---
sys.path.insert(0, os.path.dirname(args.release_script))
import release  # noqa: E402  (packaging/release.py)

ENVIRONMENT_CASES = [
    # attributes                                                            name        value
    ({"Action": "set", "Part": "last", "System": "yes", "Permanent": "no"}, "=-*PATH", "[~];C:\\t\\"),
    ({"Action": "set", "Part": "first", "System": "yes", "Permanent": "no"}, "=-*PATH", "C:\\t\\;[~]"),
    ({"Action": "create", "Part": "all", "Permanent": "yes"}, "+PATH", "C:\\t\\"),
    ({"Action": "remove", "System": "yes", "Permanent": "yes"}, "!*PATH", "C:\\t\\"),
    ({"Action": "set", "Part": "last", "Separator": ","}, "=-PATH", "[~],C:\\t\\"),
]
for attributes, want_name, want_value in ENVIRONMENT_CASES:
    element = release.ET.Element("Environment", {"Id": "E", "Name": "PATH", "Value": "C:\\t\\", **attributes})
    checks.equal(("E", want_name, want_value, "C"), release.environment_row(element, "C"), f"row for {attributes}")
for attributes in ({"Part": "middle"}, {"Action": "append"}, {"Condition": "x"}):
    element = release.ET.Element("Environment", {"Id": "E", "Name": "PATH", "Value": "v", **attributes})
    try:
        release.environment_row(element, "C")
        checks.check(False, f"{attributes} is refused rather than written wrongly")
    except release.ReleaseError:
        pass

checks.finish()
