"""The Windows installer under Wine, silent, in a fresh prefix of its own.

    wine_installer_test.py SETUP.exe PROBE.exe WINE_RUN PREFIX LINUX_CLI SAMPLES_DIR

Wine's user counts as an administrator: the installer still installs for this user alone by
default, and for all users when asked with /ALLUSERS=1. For each scope:
the files where they belong, every registry value read back with `reg query`, the Start-menu
shortcut, "Open with" for the five types with no default handler changed (a handler and another
program's "Open with" entry are there before), PATH only when asked; then the silent uninstall
leaves no file and no key of ours, and the values that were there before. In the per-user
install also: the version resources of the installed programs, `cmd /c duoglance.exe
--version`, the installed command line against the Linux one byte for byte, and the window
started as Explorer starts "Open with" (the registered command, one process for each selected
file): two files compare in one window, in the order of the starts; one file waits for its
partner. PROBE reads the window
(tests/e2e/window_probe_win32.cpp); the window needs an X server, so this starts Xvfb.
"""
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time

import pefile

from x_session import start_xvfb  # noqa: E402

TYPES = [".png", ".jpg", ".jpeg", ".bmp", ".tga"]
CLASSES = "Software\\Classes"
APPLICATION = CLASSES + "\\Applications\\duoglance.exe"
PROGID = "Duoglance.Image"
APP_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Duoglance"
MACHINE_ENVIRONMENT = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"
INSTALLED = {"duoglance.exe", "duoglance-cli.exe", "README.txt", "COPYRIGHT.txt",
             "uninstall.exe"}
# What is there before the installer runs, and must be there after the uninstaller.
SEEDED = [("Software\\Classes\\.png", "", "REG_SZ", "pngfile"),
          ("Software\\Classes\\.jpg\\OpenWithProgids", "Other.Viewer", "REG_SZ", "")]
FIRST, SECOND = "scène 写真 1.png", "📷 édité 2.png"


def check(condition, text):
    if not condition:
        print("FAILED: " + text)
        sys.exit(1)
    print("ok: " + text)


def reg_value(text):
    """(type, data) of a value as a .reg file writes it, in `reg query`'s terms."""
    if text.startswith('"'):
        return "REG_SZ", text[1:-1].replace('\\"', '"').replace("\\\\", "\\")
    if text.startswith("dword:"):
        return "REG_DWORD", hex(int(text[6:], 16))
    kind, _, data = text.partition(":")
    raw = bytes(int(b, 16) for b in data.split(",") if b)
    if kind == "hex(2)":
        return "REG_EXPAND_SZ", raw.decode("utf-16-le").rstrip("\0")
    return {"hex(0)": "REG_NONE", "hex": "REG_BINARY"}.get(kind, kind), raw.hex()


class Wine:
    def __init__(self, wine_run, prefix, env):
        self.wine_run, self.prefix, self.env = wine_run, prefix, env

    def run(self, *args, cwd=None, timeout=120):
        return subprocess.run([self.wine_run, self.prefix, *args], env=self.env, cwd=cwd,
                              capture_output=True, timeout=timeout)

    def start(self, *args, cwd=None):
        return subprocess.Popen([self.wine_run, self.prefix, *args], env=self.env, cwd=cwd,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def values(self, key):
        """{name: (type, data)} of key ("" the default value), None when the key is not there.
        Read from `reg export` (UTF-16), since `reg query` writes in a code page that loses
        every character outside it."""
        exported = pathlib.Path(self.prefix) / "drive_c" / "reg-export.reg"
        exported.unlink(missing_ok=True)
        got = self.run("reg", "export", key, "C:\\reg-export.reg", "/y")
        if got.returncode != 0 or not exported.exists():
            return None
        text = exported.read_bytes().decode("utf-16").replace("\\\r\n  ", "")
        full = key.replace("HKCU", "HKEY_CURRENT_USER", 1).replace("HKLM", "HKEY_LOCAL_MACHINE", 1)
        # The first section is the key's own; Windows names keys in any letter case.
        header, *lines = text.split("\r\n\r\n")[1].split("\r\n")
        if header.lower() != f"[{full}]".lower():
            check(False, f"reg export gives {key} ({header})")
        values = {}
        for line in lines:
            found = re.match(r'^(@|"((?:[^"\\]|\\.)*)")=(.*)$', line)
            if found:
                name = "" if found[1] == "@" else found[2].replace('\\"', '"').replace("\\\\", "\\")
                values[name] = reg_value(found[3])
        return values

    def add(self, key, name, kind, data):
        where = ["/ve"] if name == "" else ["/v", name]
        got = self.run("reg", "add", key, *where, "/t", kind, "/d", data, "/f")
        check(got.returncode == 0, f"{key} {name!r} is set before the installer runs")

    def windows_path(self, unix):
        return self.run("winepath", "-w", str(unix)).stdout.decode("utf-8").strip()


def named(values, name):
    """The value of that name, whose letter case Windows does not tell apart."""
    return next((v for k, v in (values or {}).items() if k.lower() == name.lower()), None)


def wait_for(what, test, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = test()
        if value:
            check(True, what)
            return value
        time.sleep(0.2)
    check(False, what)
    return None


def check_registry(wine, root, instdir, path_added):
    """Every value the installer writes under root (HKCU or HKLM), read back."""
    exe = f"{instdir}\\duoglance.exe"
    command = f'"{exe}" "%1"'
    icon = f'"{exe}",0'
    entry = wine.values(f"{root}\\{APP_KEY}")
    check(entry is not None, f"the entry in Installed apps is under {root}")
    size = int(entry.get("EstimatedSize", ("", "0"))[1], 16)
    expected = {"DisplayName": ("REG_SZ", "Duoglance"), "DisplayVersion": ("REG_SZ", "20.02"),
                "Publisher": ("REG_SZ", "The Duoglance developers"),
                "DisplayIcon": ("REG_SZ", icon), "InstallLocation": ("REG_SZ", instdir),
                "UninstallString": ("REG_SZ", f'"{instdir}\\uninstall.exe"'),
                "QuietUninstallString": ("REG_SZ", f'"{instdir}\\uninstall.exe" /S'),
                "NoModify": ("REG_DWORD", "0x1"), "NoRepair": ("REG_DWORD", "0x1")}
    for name, value in expected.items():
        check(entry.get(name) == value, f"{name} is {value[1]!r} ({entry.get(name)})")
    check(entry["EstimatedSize"][0] == "REG_DWORD" and 1000 < size < 100000,
          f"EstimatedSize is the size in KiB ({size})")
    check(("AddedToPath" in entry) == path_added, f"AddedToPath is there: {path_added}")
    application = wine.values(f"{root}\\{APPLICATION}")
    check(application == {"FriendlyAppName": ("REG_SZ", "Duoglance")}, "the application's name")
    check(wine.values(f"{root}\\{APPLICATION}\\DefaultIcon") == {"": ("REG_SZ", icon)},
          "the application's icon")
    supported = wine.values(f"{root}\\{APPLICATION}\\SupportedTypes")
    check(supported == {t: ("REG_SZ", "") for t in TYPES}, f"SupportedTypes: {supported}")
    progid = f"{root}\\{CLASSES}\\{PROGID}"
    check(wine.values(progid) == {"": ("REG_SZ", "Image (Duoglance)"),
                                  "FriendlyTypeName": ("REG_SZ", "Image (Duoglance)")},
          "the ProgID's names")
    check(wine.values(progid + "\\DefaultIcon") == {"": ("REG_SZ", icon)}, "the ProgID's icon")
    for key in (f"{root}\\{APPLICATION}\\shell\\open\\command", progid + "\\shell\\open\\command"):
        check(wine.values(key) == {"": ("REG_SZ", command)}, f"{key} is {command}")
    for kind in TYPES:
        progids = wine.values(f"{root}\\{CLASSES}\\{kind}\\OpenWithProgids")
        check(progids is not None and progids.get(PROGID, ("",))[0] == "REG_NONE",
              f"{kind} offers {PROGID} in Open with")
    return command


def default_handlers(wine):
    """The default value of each type's key, which names its default handler, in both roots."""
    return {f"{root} {kind}": (wine.values(f"{root}\\{CLASSES}\\{kind}") or {}).get("")
            for root in ("HKCU", "HKLM") for kind in TYPES}


def check_seeded(wine, root, what):
    for key, name, kind, data in SEEDED:
        got = (wine.values(f"{root}\\{key}") or {}).get(name)
        check(got == (kind, data), f"{what}: {root}\\{key} {name!r} stays {data!r} ({got})")


def check_removed(wine, root, instdir_unix, shortcut):
    for key in (APP_KEY, APPLICATION, f"{CLASSES}\\{PROGID}"):
        check(wine.values(f"{root}\\{key}") is None, f"{root}\\{key} is gone")
    for kind in TYPES:
        progids = wine.values(f"{root}\\{CLASSES}\\{kind}\\OpenWithProgids") or {}
        check(PROGID not in progids, f"{kind} does not offer {PROGID} after the uninstall")
    check(not instdir_unix.exists(), f"the program folder is gone ({instdir_unix})")
    check(not shortcut.exists(), "the Start-menu shortcut is gone")


def uninstall(wine, root):
    quiet = wine.values(f"{root}\\{APP_KEY}")["QuietUninstallString"][1]
    program, option = re.match(r'^"(.*)" (/S)$', quiet).groups()
    wine.run(program, option)
    # The uninstaller runs from a copy of itself in the temporary folder, and its first process
    # ends at once; the entry in Installed apps is the last thing it removes.
    wait_for("the uninstaller ends", lambda: wine.values(f"{root}\\{APP_KEY}") is None)


def check_programs(wine, instdir_unix, linux_cli, samples, work):
    for name, description in (("duoglance.exe", "Duoglance: compares two images"),
                              ("duoglance-cli.exe", "Duoglance command line: compares two images")):
        program = pefile.PE(str(instdir_unix / name), fast_load=False)
        strings = {}
        for info in getattr(program, "FileInfo", [[]])[0]:
            for table in getattr(info, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
        fixed = program.VS_FIXEDFILEINFO[0]
        check((fixed.FileVersionMS, fixed.ProductVersionMS) == (0x140002, 0x140002),
              f"{name}: the fixed version is 20.2")
        expected = {"FileVersion": "20.02", "ProductVersion": "20.02", "ProductName": "Duoglance",
                    "FileDescription": description, "OriginalFilename": name,
                    "LegalCopyright": "Copyright 2026 The Duoglance developers. All rights "
                                      "reserved: no licence to Duoglance has been granted yet."}
        for key, value in expected.items():
            check(strings.get(key) == value, f"{name}: {key} is {strings.get(key)!r}")
        icons = [e.id for e in program.DIRECTORY_ENTRY_RESOURCE.entries]
        check(pefile.RESOURCE_TYPE["RT_GROUP_ICON"] in icons, f"{name} holds the icon")

    version = subprocess.run([linux_cli, "--version"], capture_output=True).stdout.split()[1]
    got = wine.run("cmd", "/c", wine.windows_path(instdir_unix / "duoglance.exe"), "--version")
    check(got.stdout == b"duoglance " + version + b"\n",
          f"cmd /c duoglance.exe --version prints {got.stdout!r}")

    # Redirected to a file by cmd: the Linux window's bytes, without carriage returns.
    linux_window = pathlib.Path(linux_cli).parent.parent / "window" / "duoglance"
    if linux_window.exists():
        expected = subprocess.run([linux_window, "--help"], capture_output=True).stdout
        exe = wine.windows_path(instdir_unix / "duoglance.exe")
        wine.run("cmd", "/c", f"{exe} --help > C:\\work\\help.txt")
        got = (work / "help.txt").read_bytes()
        check(got == expected, f"duoglance.exe --help > FILE writes the Linux text ({got[:40]!r})")

    for side in ("linux", "windows"):
        (work / side).mkdir()
        shutil.copy(samples / "scene.png", work / side / FIRST)
        shutil.copy(samples / "scene-edited.png", work / side / SECOND)
    linux = subprocess.run([linux_cli, FIRST, SECOND], cwd=work / "linux", capture_output=True)
    windows = wine.run(wine.windows_path(instdir_unix / "duoglance-cli.exe"), FIRST, SECOND,
                       cwd=work / "windows")
    # Each error line begins with the program's own name, duoglance-cli.exe there.
    errors = re.sub(rb"(?m)^duoglance-cli\.exe: ", b"duoglance-cli: ", windows.stderr)
    check((windows.returncode, windows.stdout, errors) ==
          (linux.returncode, linux.stdout, linux.stderr),
          f"the installed command line answers as the Linux one ({windows.stdout!r})")
    diff = f"diff-{FIRST[:-4]}.{SECOND[:-4]}.jpg"
    check((work / "windows" / diff).read_bytes() == (work / "linux" / diff).read_bytes(),
          "the difference files are the same bytes")


def check_open_with(wine, command, probe, work):
    """The window started as Explorer starts the verb: one process for each selected file."""
    exe = re.match(r'^"([^"]+)" "%1"$', command)[1]
    folder = work / "window"
    folder.mkdir()
    shutil.copy(work / "linux" / FIRST, folder / FIRST)
    shutil.copy(work / "linux" / SECOND, folder / SECOND)
    first, second = (wine.windows_path(folder / name) for name in (FIRST, SECOND))

    def state():
        out = wine.run(probe, "state", timeout=60).stdout
        return json.loads(out.decode("utf-8") or "null")

    # Explorer makes the processes in the order of the selection, one right after the other;
    # which of them reaches the gathering first is up to the system.
    starts = [wine.start(exe, first)]
    time.sleep(0.5)
    starts.append(wine.start(exe, second))
    try:
        ended = wait_for("one start hands its file over and ends",
                         lambda: [s for s in starts if s.poll() is not None])
        check(ended[0].returncode == 0, f"the start that handed over ended with 0 ({ended})")
        summary = f"% Similarity - {FIRST} {SECOND} - "
        shown = wait_for("the two files are compared in one window, in the order of the starts",
                         lambda: (lambda s: s if s and summary in s["status"] else None)(state()))
        check(len([s for s in starts if s.poll() is None]) == 1,
              f"one start keeps the window ({shown['status']!r})")
        check((folder / f"diff-{FIRST[:-4]}.{SECOND[:-4]}.jpg").exists(),
              "the difference file is beside the first file")
    finally:
        for start in starts:
            start.terminate()
            start.wait(timeout=30)
    time.sleep(0.5)
    alone = wine.start(exe, first)
    try:
        waiting = f"Drop the image to compare with {FIRST}"
        wait_for("one file alone waits for its partner",
                 lambda: (lambda s: s and waiting in s["status"])(state()))
    finally:
        alone.terminate()
        alone.wait(timeout=30)


def main():
    setup, probe, wine_run, prefix, linux_cli, samples = (os.path.abspath(a) for a in sys.argv[1:7])
    samples = pathlib.Path(samples)
    shutil.rmtree(prefix, ignore_errors=True)
    server, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, WINEPREFIX=prefix, WINEDEBUG="-all")
    wine = Wine(wine_run, prefix, env)
    try:
        # One Wine server for the whole test (each start of one costs seconds), as
        # scripts/test-windows keeps one: the services it starts with the first program hold on
        # to that program's output, so the first gets none of ours.
        quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
                 "stderr": subprocess.DEVNULL}
        subprocess.run([wine_run, prefix, "cmd", "/c", "exit"], env=env, timeout=300, **quiet)
        for stage in ("-k", "-w", "-p"):
            subprocess.run(["wineserver", stage], env=env, stderr=subprocess.DEVNULL)
        subprocess.run([wine_run, prefix, "cmd", "/c", "exit"], env=env, timeout=300, **quiet)
        drive = pathlib.Path(prefix) / "drive_c"
        work = drive / "work"
        work.mkdir()
        shutil.copy(setup, drive / "setup.exe")
        user = next(p for p in (drive / "users").iterdir() if p.name != "Public")
        for root in ("HKCU", "HKLM"):
            for key, name, kind, data in SEEDED:
                wine.add(f"{root}\\{key}", name, kind, data)
        wine.add("HKCU\\Environment", "Path", "REG_EXPAND_SZ", "C:\\tools 写真")
        machine_path = named(wine.values(MACHINE_ENVIRONMENT), "Path")
        handlers = default_handlers(wine)

        got = wine.run("C:\\setup.exe", "/S", "/ALLUSERS=2")
        check(got.returncode != 0 and not (drive / "users" / user / "AppData/Local/Programs/"
                                           "Duoglance").exists() and
              wine.values(f"HKCU\\{APP_KEY}") is None and wine.values(f"HKLM\\{APP_KEY}") is None,
              f"/ALLUSERS=2 is refused ({got.returncode}) and installs nothing")

        # For this user (the default, elevated or not), the command line on PATH.
        got = wine.run("C:\\setup.exe", "/S", "/PATH=1")
        check(got.returncode == 0, "the per-user install succeeds")
        local = user / "AppData/Local/Programs/Duoglance"
        instdir = "C:\\users\\" + user.name + "\\AppData\\Local\\Programs\\Duoglance"
        check({p.name for p in local.iterdir()} == INSTALLED,
              f"the files are in {instdir}: {sorted(p.name for p in local.iterdir())}")
        check(not (drive / "Program Files/Duoglance").exists(), "nothing in Program Files")
        shortcut = user / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Duoglance.lnk"
        check(shortcut.exists() and "duoglance.exe" in
              shortcut.read_bytes().decode("utf-16-le", "replace") +
              shortcut.read_bytes().decode("latin-1"), "the Start-menu shortcut to the window")
        command = check_registry(wine, "HKCU", instdir, path_added=True)
        check(wine.values(f"HKLM\\{APP_KEY}") is None, "nothing of ours in HKLM")
        check(default_handlers(wine) == handlers, "no type's default handler changed")
        check_seeded(wine, "HKCU", "installed")
        check_seeded(wine, "HKLM", "installed")
        path = named(wine.values("HKCU\\Environment"), "Path")
        check(path == ("REG_EXPAND_SZ", f"C:\\tools 写真;{instdir}"),
              f"the user's PATH has the program folder at its end ({path})")
        check(named(wine.values(MACHINE_ENVIRONMENT), "Path") == machine_path,
              "the system PATH stays")
        check_programs(wine, local, linux_cli, samples, work)
        check_open_with(wine, command, probe, work)
        # Installed again over itself: the folder goes on PATH once.
        got = wine.run("C:\\setup.exe", "/S", "/ALLUSERS=0", "/PATH=1")
        check(got.returncode == 0 and named(wine.values("HKCU\\Environment"), "Path") == path,
              "installed again, PATH holds the program folder once")
        # A file of the user's in the program folder stays, and so does the folder.
        (local / "notes 写真.txt").write_text("mine")
        uninstall(wine, "HKCU")
        check({p.name for p in local.iterdir()} == {"notes 写真.txt"},
              "the uninstaller leaves the user's own file in the folder, and only it")
        shutil.rmtree(local)
        check_removed(wine, "HKCU", local, shortcut)
        check_seeded(wine, "HKCU", "uninstalled")
        path = named(wine.values("HKCU\\Environment"), "Path")
        check(path == ("REG_EXPAND_SZ", "C:\\tools 写真"),
              f"the user's PATH is as it was ({path})")

        # Wine's user is an administrator: for all users when asked, without PATH.
        got = wine.run("C:\\setup.exe", "/S", "/ALLUSERS=1")
        check(got.returncode == 0, "the install for all users succeeds")
        machine = drive / "Program Files/Duoglance"
        check({p.name for p in machine.iterdir()} == INSTALLED, "the files are in Program Files")
        shortcut = drive / "ProgramData/Microsoft/Windows/Start Menu/Programs/Duoglance.lnk"
        check(shortcut.exists(), "the Start-menu shortcut is for all users")
        check_registry(wine, "HKLM", "C:\\Program Files\\Duoglance", path_added=False)
        check(wine.values(f"HKCU\\{APP_KEY}") is None, "nothing of ours in HKCU")
        check(default_handlers(wine) == handlers, "no type's default handler changed")
        check(named(wine.values(MACHINE_ENVIRONMENT), "Path") == machine_path, "PATH unasked stays")
        uninstall(wine, "HKLM")
        check_removed(wine, "HKLM", machine, shortcut)
        check_seeded(wine, "HKLM", "uninstalled")
        check(default_handlers(wine) == handlers, "every default handler is as it was")
        return 0
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        server.terminate()
        server.wait(timeout=10)


sys.exit(main())
