#!/usr/bin/env python3
"""Checks that the includes of src/ follow the layer list of doc/architecture.md.

    tools/check_layers.py

The list is the table under "## The layers": each row names a folder of src/ and the folders
its files may include besides their own ("-" for none, "every folder" for all). Every folder
of src/ must have a row. Only display/ (and the platform's console model itself) calls the
console's drawing functions. Prints each include or call against the list and fails on any.
"""
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
DRAWING = r"console(Write|WriteLine|WriteNumber|Clear|Locate|SetColors) *\("
DRAWERS = {"display", "platform"}


def layer_list():
    text = (ROOT / "doc/architecture.md").read_text()
    section = text.split("\n## The layers\n", 1)[1].split("\n## ", 1)[0]
    allowed = {}
    for row in re.findall(r"^\| *src/?([a-z_]*)/? *\| *([^|]+?) *\|", section, re.M):
        folder, may = row
        if may == "every folder":
            allowed[folder] = None
        else:
            allowed[folder] = set() if may == "-" else {f.strip().rstrip("/") for f in may.split(",")}
    if not allowed:
        sys.exit("doc/architecture.md: no layer list under '## The layers'")
    return allowed


def git_grep(pattern):
    found = subprocess.run(["git", "grep", "--untracked", "-n", "-E", pattern, "--", "src"], cwd=ROOT,
                           capture_output=True, text=True)
    return found.stdout.splitlines()


def folder_of(path):
    parts = pathlib.PurePath(path).parts  # ("src", FOLDER, NAME) or ("src", NAME)
    return parts[1] if len(parts) > 2 else ""


def main():
    allowed = layer_list()
    problems = []
    for line in git_grep(r'^#include "'):
        path, number, text = line.split(":", 2)
        folder = folder_of(path)
        if folder not in allowed:
            problems.append(f"{path}: src/{folder} has no row in the layer list")
            continue
        target = re.match(r'#include "([^"]+)"', text).group(1)
        included = target.split("/")[0] if "/" in target else folder
        may = allowed[folder]
        if included != folder and may is not None and included not in may:
            problems.append(f"{path}:{number}: src/{folder} may not include {target}")
    for line in git_grep(DRAWING):
        path, number, _ = line.split(":", 2)
        if folder_of(path) not in DRAWERS:
            problems.append(f"{path}:{number}: draws on the console outside src/display")
    for problem in sorted(set(problems)):
        print(problem)
    if problems:
        sys.exit(f"{len(set(problems))} against the layer list of doc/architecture.md")
    print("layers: every include follows doc/architecture.md")


if __name__ == "__main__":
    main()
