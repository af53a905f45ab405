#!/usr/bin/env python3
"""Checks that every room of the source tree uses only the rooms below it.

Reads the build's compile_commands.json, follows every quoted #include of
every compiled file (and of the headers it reaches) through that file's own
include path, and fails when

  - a file includes a header of a room it may not use (an upward or sideways
    edge), or
  - a file includes another room's private header (for a room that keeps
    the headers others may use in include/, any header outside it; a room's
    own tests may use its private headers), or
  - a file outside the tests, fuzz targets, benchmarks and tools includes a
    test-knob header (include/.../testing/).

The rooms and the edges allowed between them are listed here, in one place.

Usage: scripts/check-rooms.py [build dir] [--self-test]   (default build/ci)
  --self-test plants a few forbidden includes (in memory, not in the tree)
  and fails unless each is reported.
"""
import json
import os
import re
import shlex
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Rooms, each with the folders it owns (the longest match wins) and the rooms
# it may use directly; what those may use, it may use too. Listed from the
# bottom up.
ROOMS = [
    # The platform layer.
    ("host", ["platform/host"], []),
    ("core", ["platform/core"], ["host"]),
    ("files", ["platform/files"], ["core"]),
    ("config", ["platform/config"], ["files"]),
    ("processes", ["platform/processes"], ["config"]),
    ("devices", ["platform/devices"], ["processes"]),
    ("spooler_client", ["platform/spooler_client"], ["devices"]),
    ("gdi", ["platform/gdi"], ["spooler_client"]),
    ("spooler_service", ["platform/spooler_service", "platform/tools"], ["spooler_client"]),
    ("imaging", ["platform/imaging"], ["gdi"]),
    ("pdf", ["platform/pdf"], ["imaging"]),
    ("forms", ["platform/forms"], ["gdi"]),
    ("printui", ["platform/printui"], ["forms"]),
    ("platform_stubs", ["platform/stubs"], ["gdi"]),
    # Above the platform: the simulated device and the deliverables.
    ("printer_common", ["printer/common"], []),
    ("device", ["device"], ["devices"]),
    ("printer_settings", ["printer/settings"], ["gdi"]),
    ("printer_render", ["printer/render"], ["printer_settings", "printer_common"]),
    ("printer_ui", ["printer/ui"], ["printer_render", "printui"]),
    ("printer_legacy", ["printer/legacy"], ["printer_render"]),
    ("scanner", ["scanner"], ["devices"]),
    ("monitor_common", ["monitor/common"], ["processes"]),
    ("langmon", ["monitor/langmon"], ["monitor_common", "spooler_client"]),
    ("statmon", ["monitor/statmon"], ["monitor_common", "forms"]),
        ("destinations", ["destinations"], ["forms"]),
    ("driver_binding", ["driver_binding"], ["destinations", "scanner"]),
    ("phonebook", ["phonebook"], ["driver_binding", "scanner", "forms"]),
    ("panel", ["panel"], ["destinations", "phonebook", "driver_binding", "pdf", "printer_settings", "scanner",
                          "printer_render"]),
    ("remove_tool", ["tools/remove"], ["forms"]),
    ("tools", ["tools"], ["*"]),
    # Tests, fuzz targets and benchmarks, wherever their folder is, may use
    # every room, and the private headers of the room they are in.
    ("tests", ["tests", "fuzz", "bench"], ["*"]),
]

# The callers' headers (platform/include/win) belong to the room that
# implements them.
API_HEADERS = {
    "host": ["export.h", "temporary_replace.h"],
    "core": ["types.h", "error.h", "handles.h", "guid.h", "codepage.h", "root.h", "sync.h", "thread.h",
             "memory.h", "system.h", "devmode.h", "testing/sync.h", "testing/system.h", "testing/memory.h"],
    "files": ["files.h", "file_replace.h", "paths.h"],
    "config": ["registry.h", "profile.h", "testing/profile.h"],
    "processes": ["process.h", "module.h", "resource.h", "thunk.h", "window.h", "mail.h"],
    "devices": ["hid.h", "setupapi.h", "setup.h", "usbscan.h", "port.h", "testing/device_peer.h"],
    "spooler_client": ["spooler.h", "monitor.h", "testing/spooler.h", "testing/spooler_peer.h"],
    "gdi": ["gdi.h", "gdi_dc.h", "gdi_dc_path.h", "gdi_path.h", "testing/gdi.h", "testing/gdi_dc.h"],
    "printui": ["printui.h"],
}

# Rooms whose headers outside include/ are private to them.
ROOMS_WITH_INTERFACE = {"host", "core", "files", "config", "processes", "devices", "spooler_client", "gdi",
                        "spooler_service", "imaging", "pdf", "forms"}

# Folders whose files may include test knobs besides the tests: the
# demonstration and installation tools.
KNOB_USERS = ["platform/printui/printprefs.cpp", "panel/install/velto_demo.cpp", "printer/render/tools",
              "device/tool"]

TEST_DIR = re.compile(r"(^|/)(tests|testing|fuzz|bench)(/|$)")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def room_table():
    names = [r[0] for r in ROOMS]
    uses = {}
    for name, _, direct in ROOMS:
        uses[name] = set(names) if "*" in direct else {d for d in direct if d in names}
    # Closure: a room may use what the rooms below it may use.
    changed = True
    while changed:
        changed = False
        for name in names:
            more = set().union(*(uses[u] for u in uses[name])) - uses[name] - {name}
            if more:
                uses[name] |= more
                changed = True
    return uses


def owner(rel):
    """The room a file belongs to; every tests folder is part of the tests room."""
    if TEST_DIR.search(rel) and not rel.startswith("platform/include/") and "/include/" not in rel:
        return "tests"
    if rel.startswith("platform/include/win/"):
        api = rel[len("platform/include/win/"):]
        for room, headers in API_HEADERS.items():
            if api in headers:
                return room
        return None
    best, best_len = None, -1
    for name, prefixes, _ in ROOMS:
        for p in prefixes:
            if (rel == p or rel.startswith(p + "/")) and len(p) > best_len:
                best, best_len = name, len(p)
    return best


def is_private(rel, room):
    """A header the rooms above may not include."""
    if room not in ROOMS_WITH_INTERFACE or rel.startswith("platform/include/"):
        return False
    return "/include/" not in rel


def is_knob(rel):
    return "/testing/" in rel and "/include/" in rel


def may_use_knobs(rel):
    return TEST_DIR.search(rel) is not None or any(rel == k or rel.startswith(k + "/") for k in KNOB_USERS)


def within(rel, room):
    """Whether `rel` lies in one of the room's folders (its own tests do)."""
    for name, prefixes, _ in ROOMS:
        if name == room:
            return any(rel.startswith(p + "/") for p in prefixes)
    return False


def include_dirs(command, directory):
    args = shlex.split(command)
    dirs = []
    for i, a in enumerate(args):
        if a in ("-I", "-isystem", "-iquote") and i + 1 < len(args):
            dirs.append(args[i + 1])
        elif a.startswith("-I"):
            dirs.append(a[2:])
    return [os.path.normpath(os.path.join(directory, d)) for d in dirs]


def resolve(name, including, dirs):
    for d in [os.path.dirname(including)] + dirs:
        candidate = os.path.normpath(os.path.join(d, name))
        if os.path.isfile(candidate):
            return candidate
    return None


# Includes planted by --self-test: each must be reported.
PLANTED = {
    "platform/core/src/root.cpp": ['#include "win/spooler.h"'],        # upward
    "platform/gdi/src/gdi_dc.cpp": ['#include "../../files/src/file_common.h"'],  # files' private header
    "panel/src/copy_job.cpp": ['#include "win/testing/spooler.h"'],     # a test knob
}


def check(build, planted=None):
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = json.load(f)
    uses = room_table()
    problems = set()
    seen = set()
    for entry in commands:
        source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if not source.startswith(ROOT + "/") or source.startswith(build):
            continue
        dirs = include_dirs(entry.get("command") or shlex.join(entry["arguments"]), entry["directory"])
        stack = [source]
        while stack:
            path = stack.pop()
            key = (path, tuple(dirs))
            if key in seen:
                continue
            seen.add(key)
            rel = os.path.relpath(path, ROOT)
            try:
                text = open(path, encoding="utf-8", errors="replace").read()
            except OSError:
                continue
            if planted and rel in planted:
                text += "\n" + "\n".join(planted[rel]) + "\n"
            src_room = owner(rel)
            for name in INCLUDE.findall(text):
                target = resolve(name, path, dirs)
                if target is None or not target.startswith(ROOT + "/") or target.startswith(build):
                    continue
                trel = os.path.relpath(target, ROOT)
                stack.append(target)
                dst_room = owner(trel)
                if src_room is None or dst_room is None:
                    problems.add(f"{rel}: includes {trel}, and a room is missing for one of them")
                    continue
                if is_knob(trel) and src_room != dst_room and not may_use_knobs(rel):
                    problems.add(f"{rel}: includes the test knobs {trel}")
                if src_room == dst_room:
                    continue
                if dst_room not in uses[src_room]:
                    problems.add(f"{rel}: room {src_room} may not use room {dst_room} ({trel})")
                elif is_private(trel, dst_room) and not (src_room == "tests" and within(rel, dst_room)):
                    problems.add(f"{rel}: includes {trel}, private to room {dst_room}")
    return problems


def self_test(build):
    """The check reports every planted edge and nothing else."""
    clean = check(build)
    found = check(build, PLANTED) - clean
    missed = [f for f in PLANTED if not any(p.startswith(f + ":") for p in found)]
    if missed:
        print("check-rooms: the self-test's planted includes went unreported in " + ", ".join(missed), file=sys.stderr)
        return 1
    print(f"check-rooms: the self-test's {len(found)} planted edge(s) were reported")
    return 0


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    build = os.path.abspath(args[0] if args else os.path.join(ROOT, "build", "ci"))
    if "--self-test" in sys.argv:
        return self_test(build)
    problems = check(build)
    for p in sorted(problems):
        print(p, flush=True)
    if problems:
        print(f"check-rooms: {len(problems)} edge(s) break the rooms' order", file=sys.stderr)
        return 1
    print("check-rooms: every include keeps to the rooms' order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
