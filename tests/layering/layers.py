"""The engine's layers and what each may include.

Data flows one way: core at the bottom, the subsystems above it, the
composition root above those, the platform and the programs on top. A file
may include its own folder and the folders its row names; nothing else.
"""

import os
import re

# Folder -> the other folders it may include.
ALLOWED = {
    "core": set(),
    "graphics": {"core"},
    "text": {"core", "graphics"},
    "sound": {"core"},
    "persistence": {"core"},
    # Record and replay: in front of the door and the ports, below the engine.
    "journal": {"core", "persistence"},
    "messages": {"core", "graphics", "text", "sound"},
    "script": {"core", "graphics", "text", "sound", "messages"},
    "menus": {"core", "graphics", "text", "sound", "persistence", "messages", "script"},
    "form": {"core", "graphics", "text", "sound", "persistence", "messages", "script", "menus"},
    # The platform reaches the engine only through its door, core's
    # WindowEvents: never the composition root or the subsystems behind it.
    "platform": {"core", "graphics", "text", "sound", "persistence", "messages", "script",
                 "menus"},
    # engine/main.cpp, the program
    "": {"core", "graphics", "text", "sound", "persistence", "messages", "script", "menus",
         "form", "platform", "journal"},
}

# Libraries of the machine, and the only folders that may include them.
SYSTEM_HEADERS = [
    (re.compile(r"^Q[A-Za-z]*$"), {"platform", ""}),
    (re.compile(r"^SDL"), {"graphics", "sound", "platform"}),
    (re.compile(r"^jpeglib\.h$"), {"graphics"}),
    (re.compile(r"^(ft2build\.h|freetype/|fontconfig/)"), {"text"}),
    (re.compile(r"^unicode/"), {"text"}),
]

# torvane-kit uses the core's formats and tables, never the engine above them.
# Its route explorer (tools/kit/routes/) is the one part that runs the engine,
# headless: it may include every layer below the platform. Only the program
# itself (tools/kit/main.cpp) reaches the explorer.
# The kit lays translated pages out with the engine's own layout code.
KIT_ALLOWED = {"core", "text"}
KIT_ROUTES_ALLOWED = ALLOWED["form"] | {"form", "journal"}
KIT_MAIN_ALLOWED = {"core", "routes"}

# The launcher is a program of its own: of the engine it shares only the
# instance lock.
LAUNCHER_ALLOWED = {"platform/qt/single_instance.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def folder_of(engine_dir, path):
    rel = os.path.relpath(path, engine_dir)
    parts = rel.split(os.sep)
    return parts[0] if len(parts) > 1 else ""


def sources(root):
    for dirpath, _, names in os.walk(root):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(dirpath, name)


def check(top):
    """Returns one line per include that reaches where it may not."""
    engine_dir = os.path.join(top, "engine")
    faults = []
    for path in sources(engine_dir):
        own = folder_of(engine_dir, path)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        rel = os.path.relpath(path, top)
        for kind, name in INCLUDE.findall(text):
            if kind == "<":
                for pattern, folders in SYSTEM_HEADERS:
                    if pattern.search(name) and own not in folders:
                        faults.append(f"{rel}: <{name}> belongs to {sorted(folders)}")
                continue
            local = "/" not in name
            target = own if local else name.split("/")[0]
            base = os.path.dirname(path) if local else engine_dir
            if not os.path.exists(os.path.join(base, name)):
                faults.append(f"{rel}: \"{name}\" is not a file of the engine")
            elif target != own and target not in ALLOWED.get(own, set()):
                faults.append(f"{rel}: \"{name}\" reaches {target or 'the program'} from "
                              f"{own or 'the program'}")
    kit_dir = os.path.join(top, "tools", "kit")
    if os.path.isdir(kit_dir):
        for path in sources(kit_dir):
            with open(path, encoding="utf-8") as f:
                text = f.read()
            rel = os.path.relpath(path, kit_dir)
            if rel.startswith("routes" + os.sep):
                allowed, what = KIT_ROUTES_ALLOWED, "below the platform"
            elif rel == "main.cpp":
                allowed, what = KIT_MAIN_ALLOWED, "core or the route explorer"
            else:
                allowed, what = KIT_ALLOWED, "core or text"
            for kind, name in INCLUDE.findall(text):
                if kind == '"' and "/" in name and name.split("/")[0] not in allowed:
                    faults.append(f"{os.path.relpath(path, top)}: \"{name}\" is not {what}")
    launcher_dir = os.path.join(top, "launcher")
    if os.path.isdir(launcher_dir):
        for path in sources(launcher_dir):
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for kind, name in INCLUDE.findall(text):
                if (kind == '"' and not name.startswith("launcher/")
                        and name not in LAUNCHER_ALLOWED):
                    faults.append(f"{os.path.relpath(path, top)}: \"{name}\" is engine, "
                                  f"not the launcher's")
    return faults
