"""What the release tests share: their arguments, running the release step,
reading MSI tables, and a list of failed checks that ends the test."""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import zipfile

# Variables that change what the release step does; each test sets its own.
RELEASE_ENVIRONMENT = ("TARQ_SIGN_PFX", "TARQ_SIGN_PASSWORD_FILE", "SOURCE_DATE_EPOCH")


def arguments(*extra):
    parser = argparse.ArgumentParser()
    parser.add_argument("--release-script", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    for name in extra:
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(args.work_dir)
    return args


class Checks:
    """Collects failed checks so that one run reports all of them."""

    def __init__(self):
        self.failures = 0

    def check(self, condition, message):
        if not condition:
            self.failures += 1
            print(f"FAILED: {message}", flush=True)
        return condition

    def equal(self, want, got, what):
        return self.check(want == got, f"{what}:\n  want {want!r}\n  got  {got!r}")

    def finish(self):
        if self.failures:
            print(f"{self.failures} check(s) failed")
            sys.exit(1)
        print("all checks passed")


def clean_environment(**variables):
    env = {k: v for k, v in os.environ.items() if k not in RELEASE_ENVIRONMENT}
    env.update(variables)
    return env


def run_release(args, output_dir, env=None, extra=()):
    """Runs the release step; returns (exit status, everything it printed)."""
    command = [sys.executable, args.release_script, "--build-dir", args.build_dir, "--output-dir", output_dir,
               *extra]
    result = subprocess.run(command, env=env or clean_environment(), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    print(f"$ release.py --output-dir {output_dir} {' '.join(extra)}\n{result.stdout}", end="", flush=True)
    return result.returncode, result.stdout


def package_paths(output_dir):
    """The zip, the MSI and the staged folder the release step wrote."""
    zips = [name for name in os.listdir(output_dir) if name.endswith(".zip")]
    if len(zips) != 1:
        raise SystemExit(f"want one zip in {output_dir}, found {sorted(os.listdir(output_dir))}")
    name = zips[0][:-len(".zip")]
    return (os.path.join(output_dir, name + ".zip"), os.path.join(output_dir, name + ".msi"),
            os.path.join(output_dir, name))


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def zip_member(zip_path, suffix):
    with zipfile.ZipFile(zip_path) as archive:
        (name,) = [n for n in archive.namelist() if n.endswith(suffix)]
        return archive.read(name)


def msi_table(msi_path, table):
    """The rows of one table, as tuples of strings (msiinfo export)."""
    text = subprocess.run(["msiinfo", "export", msi_path, table], check=True, stdout=subprocess.PIPE,
                          text=True).stdout
    # Three header lines: column names, column types, table name and keys.
    return [tuple(line.split("\t")) for line in text.splitlines()[3:]]


def files_under(root):
    for folder, _, files in os.walk(root):
        for name in files:
            yield os.path.join(folder, name)
