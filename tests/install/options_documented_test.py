#!/usr/bin/env python3
"""The game's options as --help lists them (from the option table in
launch/options.cpp) are exactly those of the manual's OPTIONS section and of
the README's table, in the same order and with the same value names, so that
neither can drift from the program.

    options_documented_test.py GAME MANUAL.scd README.md
"""
import re
import subprocess
import sys


def fail(message):
    sys.exit(f"FAIL: {message}")


def help_options(game):
    text = subprocess.run([game, "--help"], check=True, capture_output=True, text=True, timeout=20).stdout
    lines = text.splitlines()
    if "Options:" not in lines:
        fail("--help has no 'Options:' section")
    options = []
    for line in lines[lines.index("Options:") + 1:]:
        if not line.strip():
            break
        found = re.match(r"  (--[a-z-]+)(?: ([A-Z]+))? ", line)
        if not found:
            fail(f"--help's option line '{line}' is not '  --name [VALUE]  what it does'")
        options.append(" ".join(filter(None, found.groups())))
    return options


def manual_options(path):
    section = re.search(r"^# OPTIONS\n(.*?)^# ", open(path, encoding="utf-8").read(), re.S | re.M)
    if not section:
        fail(f"{path} has no OPTIONS section")
    # An option's entry: *--name* or *--name* _VALUE_ alone on its line.
    return [" ".join(filter(None, m.groups()))
            for m in re.finditer(r"^\*(--[a-z-]+)\*(?: _([A-Z]+)_)?$", section.group(1), re.M)]


def readme_options(path):
    lines = open(path, encoding="utf-8").read().splitlines()
    starts = [i for i, line in enumerate(lines) if line.startswith("The game's options")]
    if len(starts) != 1:
        fail(f"{path} has {len(starts)} lines starting \"The game's options\", not one")
    # The first table after that line.
    options = []
    in_table = False
    for line in lines[starts[0] + 1:]:
        if not line.startswith("|"):
            if in_table:
                break
            continue
        in_table = True
        cell = line.split("|")[1].strip()
        if found := re.fullmatch(r"`(--[a-z-]+(?: [A-Z]+)?)`", cell):
            options.append(found.group(1))
    return options


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    game, manual, readme = sys.argv[1:]
    wanted = help_options(game)
    if len(wanted) < 2:
        fail(f"--help lists only {wanted}")
    for name, got in (("the manual", manual_options(manual)), ("the README", readme_options(readme))):
        if got != wanted:
            missing = [o for o in wanted if o not in got]
            extra = [o for o in got if o not in wanted]
            fail(f"{name} lists {got}, --help {wanted} (missing {missing}, not in the program {extra})")
    print(f"options documented: passed ({len(wanted)} options)")


main()
