#!/usr/bin/env python3
"""Fails when the folders of src/core include each other against their order, or src/render
reaches above itself.

A folder of the core includes only the folders above it in ORDER (or itself): an include of a
folder further down, two folders that include each other, an include of a folder the order does
not know (a new folder must be placed in it first) and an include that climbs out of its folder
with "../" all fail. Usage: check-includes.py [SRC_CORE] | --self-test
"""

import os
import re
import sys
import tempfile

# Top to bottom; folders on one line stand side by side and may include each other one way.
ORDER = [
    ["text"],
    ["settings"],
    ["places"],
    ["parquet", "net", "signin"],
    ["mail"],
    ["sources"],
    ["search"],
    ["journal", "update"],
    ["assembly"],
]
RANK = {folder: rank for rank, folders in enumerate(ORDER) for folder in folders}

INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def includes_of(core):
    """(folder, included folder, "file:line") for every include of a core folder."""
    for directory, _, files in os.walk(core):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, core)
            parts = relative.split(os.sep)
            if len(parts) < 2:
                continue
            folder = parts[0]
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = match.group(1)
                    where = f"{relative}:{number}"
                    if target.startswith("../"):
                        yield folder, "..", where
                    elif "/" in target:
                        head = target.split("/")[0]
                        # <QtCore/...> and the like are not ours; a bracketed core path is.
                        if line.lstrip().startswith('#include "') or head in RANK:
                            yield folder, head, where


def violations(core):
    found = []
    arrows = {}
    for folder, target, where in includes_of(core):
        if target == folder:
            continue
        if target == "..":
            found.append(f"{where}: {folder}/ includes by a relative path out of its folder")
            continue
        if folder not in RANK:
            found.append(f"{where}: the folder {folder}/ has no place in the order")
            continue
        if target not in RANK:
            found.append(f"{where}: {folder}/ includes {target}/, which has no place in the order")
            continue
        if RANK[target] > RANK[folder]:
            found.append(f"{where}: {folder}/ includes {target}/, which comes below it")
        arrows.setdefault((folder, target), where)
    for (folder, target), where in sorted(arrows.items()):
        if folder < target and (target, folder) in arrows:
            found.append(
                f"{where} and {arrows[(target, folder)]}: {folder}/ and {target}/ include each other"
            )
    return found


# The sealed page stands on the core and below the shells: it includes core folders and Qt's web
# engine, never a widget or a shell's header; and the core never includes the web engine.
WIDGETS = re.compile(r'^\s*#\s*include\s*<(QtWidgets/|QWidget|QApplication|QWebEngineView|QMainWindow|QDialog)')
WEB_ENGINE = re.compile(r'^\s*#\s*include\s*<(QtWebEngine|QWebEngine)')
SHELL = re.compile(r'^\s*#\s*include\s*["<](gui|cli|app|render)/')


def render_violations(render, core):
    found = []
    for directory, _, files in os.walk(render):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(directory, name)
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    where = f"render/{os.path.relpath(path, render)}:{number}"
                    if WIDGETS.match(line):
                        found.append(f"{where}: render/ includes a widget header")
                    match = SHELL.match(line)
                    if match and match.group(1) != "render":
                        found.append(f"{where}: render/ includes the shell's {match.group(1)}/")
    for directory, _, files in os.walk(core):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(directory, name)
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    if WEB_ENGINE.match(line):
                        found.append(f"{os.path.relpath(path, core)}:{number}: the core includes the web engine")
    return found


def self_test():
    """The check must catch each kind of fault on a small tree, and pass a clean one."""
    cases = {
        "clean": ({"mail/A.cpp": '#include "text/T.h"\n#include "A.h"\n#include <QtCore/QString>\n'}, 0),
        "up": ({"settings/E.cpp": '#include "places/M.h"\n'}, 1),
        "mutual": ({"net/N.cpp": '#include "signin/S.h"\n', "signin/S.cpp": '#include "net/N.h"\n'}, 1),
        "unknown folder": ({"mail/A.cpp": '#include "gui/W.h"\n'}, 1),
        "new folder": ({"extra/X.cpp": '#include "text/T.h"\n'}, 1),
        "relative": ({"mail/A.cpp": '#include "../search/S.h"\n'}, 1),
        "bracketed": ({"places/P.cpp": "#include <search/S.h>\n"}, 1),
    }
    failed = 0
    render_cases = {
        "render clean": ({"render/R.cpp": '#include "mail/ScriptRunner.h"\n#include <QWebEnginePage>\n'}, 0),
        "render widgets": ({"render/R.cpp": "#include <QWidget>\n"}, 1),
        "render shell": ({"render/R.cpp": '#include "app/FMain.h"\n'}, 1),
        "core web engine": ({"core/mail/M.cpp": "#include <QWebEnginePage>\n"}, 1),
    }
    for name, (files, expected) in render_cases.items():
        with tempfile.TemporaryDirectory() as src:
            for path, text in files.items():
                os.makedirs(os.path.join(src, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(src, path), "w", encoding="utf-8") as out:
                    out.write(text)
            os.makedirs(os.path.join(src, "core"), exist_ok=True)
            os.makedirs(os.path.join(src, "render"), exist_ok=True)
            got = len(render_violations(os.path.join(src, "render"), os.path.join(src, "core")))
        if got != expected:
            print(f"self-test {name}: {got} violations, expected {expected}")
            failed += 1
    for name, (files, expected) in cases.items():
        with tempfile.TemporaryDirectory() as core:
            for path, text in files.items():
                os.makedirs(os.path.join(core, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(core, path), "w", encoding="utf-8") as out:
                    out.write(text)
            got = len(violations(core))
        if got != expected:
            print(f"self-test {name}: {got} violations, expected {expected}")
            failed += 1
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    core = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src", "core")
    if not os.path.isdir(core):
        print(f"no such folder: {core}")
        return 2
    found = violations(core)
    render = os.path.join(os.path.dirname(os.path.normpath(core)), "render")
    if os.path.isdir(render):
        found += render_violations(render, core)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
