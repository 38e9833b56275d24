#!/usr/bin/env python3
"""check_warning_flags.py <compile_commands.json> <source dir> <build dir> <flag>...

Every source of the project compiled in this build carries the given warning flags: a target
that does not link vantrel_warnings fails here. Sources outside the source tree (system
libraries, JUCE's modules) and code generated into the build tree are not the project's own.
A -Werror among the flags must also not be undone by a later -Wno-error."""

import json
import os
import shlex
import sys


def arguments_of(entry):
    if "arguments" in entry:
        return entry["arguments"]
    return shlex.split(entry["command"])


def output_of(arguments):
    for flag, value in zip(arguments, arguments[1:]):
        if flag == "-o":
            return value
    return "?"


def is_inside(path, folder):
    return os.path.commonpath([path, folder]) == folder


def main():
    database, source_dir, build_dir = sys.argv[1:4]
    required = sys.argv[4:]
    source_dir = os.path.realpath(source_dir)
    build_dir = os.path.realpath(build_dir)

    with open(database, encoding="utf-8") as f:
        entries = json.load(f)

    checked = 0
    failures = []
    for entry in entries:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if not is_inside(path, source_dir) or is_inside(path, build_dir):
            continue
        checked += 1
        arguments = arguments_of(entry)
        missing = [flag for flag in required if flag not in arguments]
        if "-Werror" in required and "-Werror" in arguments:
            errors = [a for a in arguments if a in ("-Werror", "-Wno-error")]
            if errors[-1] != "-Werror":
                missing.append("-Werror (undone by -Wno-error)")
        if missing:
            failures.append(f"{os.path.relpath(path, source_dir)} (into {output_of(arguments)}): without {' '.join(missing)}")

    if checked == 0:
        print(f"no source of the project in {database}")
        return 1
    for failure in sorted(set(failures)):
        print(failure)
    print(f"{checked} compilations of the project's sources checked, {len(failures)} without {' '.join(required)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
