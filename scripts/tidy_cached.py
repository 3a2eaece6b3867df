#!/usr/bin/env python3
"""Runs clang-tidy over the files of a compilation database, in parallel,
remembering the files it found clean.

A file is checked again unless an earlier run found it clean with exactly
the same input: the key is a hash of the clang-tidy version, the .clang-tidy
file, the arguments given to clang-tidy, the compile command and the file's
whole preprocessed text (every header it includes, with its line markers).
So a hit is the same check on the same input, and nothing is checked less.
Paths below the source root are written as one placeholder in the key, so
two clones of the same commit share their results. Only clean results are
kept: a file with findings is checked (and reported) on every run.

Usage: tidy_cached.py --build DIR --root DIR --cache DIR --jobs N
                      --clang-tidy BIN --files REGEX [--header-filter REGEX]
                      [--extra-arg ARG ...] --log FILE
Exit code: 0 when every file is clean, 1 when any has findings or fails.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import time

FINDING = re.compile(r"(warning|error): .*\[[a-z0-9.,-]+\]$", re.MULTILINE)


def compile_arguments(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def preprocessor_arguments(arguments, source):
    """The compile command turned into one that prints the preprocessed text."""
    result = []
    skip = False
    for argument in arguments:
        if skip:
            skip = False
            continue
        if argument in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if argument in ("-c", "-MD", "-MMD") or argument == source:
            continue
        result.append(argument)
    return result + ["-E", source, "-o", "-"]


def key_of(entry, root, common):
    source = entry["file"]
    arguments = compile_arguments(entry)
    preprocessed = subprocess.run(preprocessor_arguments(arguments, source), cwd=entry["directory"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    if preprocessed.returncode != 0:
        return None
    digest = hashlib.sha256(common)
    for part in (" ".join(arguments), source, entry["directory"]):
        digest.update(part.replace(root, "<root>").encode())
        digest.update(b"\0")
    digest.update(preprocessed.stdout.replace(root.encode(), b"<root>"))
    return digest.hexdigest()


def check(entry, options, common):
    key = key_of(entry, options.root, common)
    marker = os.path.join(options.cache, key[:2], key) if key else None
    if marker and os.path.exists(marker):
        os.utime(marker)  # still in use: kept by the pruning below
        return entry["file"], True, None
    command = [options.clang_tidy, "-p", options.build, "--quiet"]
    if options.header_filter:
        command.append("-header-filter=" + options.header_filter)
    command += ["-extra-arg=" + argument for argument in options.extra_arg]
    command.append(entry["file"])
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
    output = run.stdout.decode(errors="replace")
    clean = run.returncode == 0 and not FINDING.search(output)
    if clean and marker:
        os.makedirs(os.path.dirname(marker), exist_ok=True)
        with open(marker, "w", encoding="utf-8"):
            pass
    return entry["file"], clean, output


def prune(cache, days=30):
    """Forgets results no run has used for `days` days, so the cache does not
    grow with every change ever checked."""
    if not os.path.isdir(cache):
        return
    limit = time.time() - days * 86400
    for folder, _, names in os.walk(cache):
        for name in names:
            path = os.path.join(folder, name)
            try:
                if os.path.getmtime(path) < limit:
                    os.remove(path)
            except OSError:
                pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--cache", required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--clang-tidy", required=True)
    parser.add_argument("--files", required=True)
    parser.add_argument("--header-filter", default="")
    parser.add_argument("--extra-arg", action="append", default=[])
    parser.add_argument("--log", required=True)
    options = parser.parse_args()
    options.root = os.path.realpath(options.root)
    prune(options.cache)

    with open(os.path.join(options.build, "compile_commands.json"), encoding="utf-8") as database:
        entries = json.load(database)
    pattern = re.compile(options.files)
    seen = set()
    selected = []
    for entry in entries:
        if pattern.search(entry["file"]) and entry["file"] not in seen:
            seen.add(entry["file"])
            selected.append(entry)

    version = subprocess.run([options.clang_tidy, "--version"], stdout=subprocess.PIPE, check=True).stdout
    with open(os.path.join(options.root, ".clang-tidy"), "rb") as config:
        settings = config.read()
    common = b"\0".join([version, settings, options.header_filter.replace(options.root, "<root>").encode()] +
                        [argument.encode() for argument in options.extra_arg])

    failed = []
    hits = 0
    with open(options.log, "w", encoding="utf-8") as log, \
            concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
        for source, clean, output in pool.map(lambda entry: check(entry, options, common), selected):
            if output is None:
                hits += 1
                continue
            log.write(output)
            if not clean:
                failed.append(source)
    print(f"clang-tidy: {len(selected)} files, {hits} unchanged since a clean check, {len(failed)} with findings.")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
