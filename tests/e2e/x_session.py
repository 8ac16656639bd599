"""The whole program under a virtual X server: the server, the window, the drag tool, a screenshot.

Shared by the drag-and-drop tests (the Linux program, the Windows one under Wine) and
scripts/make-screenshots.
"""
import os
import pathlib
import struct
import subprocess
import time
import zlib

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402


WIDTH, HEIGHT = 800, 600


def write_png(path, red_box):
    """A black WIDTH x HEIGHT RGB PNG, red inside red_box (left, top, right, bottom) if given."""
    rows = []
    for y in range(HEIGHT):
        row = bytearray(b"\x00")
        inside_rows = red_box and red_box[1] <= y < red_box[3]
        for x in range(WIDTH):
            if inside_rows and red_box[0] <= x < red_box[2]:
                row += b"\xff\x00\x00"
            else:
                row += b"\x00\x00\x00"
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b"")
    path.write_bytes(png)


def find_drop_tool(given):
    """The drag tool: one given (argument or DUOGLANCE_XDND_DROP), else the project's own."""
    here = pathlib.Path(__file__).resolve().parent
    candidates = [given, os.environ.get("DUOGLANCE_XDND_DROP"), str(here / "xdnd_drop.py")]
    for candidate in candidates:
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        got = os.read(read_end, 16)
        if not got:
            raise RuntimeError("Xvfb did not start")
        number += got
    os.close(read_end)
    return server, ":" + number.decode().strip()


def xdotool(env, *args):
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True,
                          timeout=30).stdout


def window_geometry(env):
    """(x, y, width, height) of the program's visible window, waiting for it to appear."""
    deadline = time.time() + 20
    while time.time() < deadline:
        ids = xdotool(env, "search", "--onlyvisible", "--name", "^Duoglance").split()
        if ids:
            out = xdotool(env, "getwindowgeometry", "--shell", ids[-1])
            values = dict(line.split("=") for line in out.split())
            return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        time.sleep(0.2)
    raise RuntimeError("the window did not appear")


def xprop_numbers(env, window, name):
    """The numbers of a window's CARDINAL property, or None while it is not set."""
    out = subprocess.run(["xprop", "-id", str(window), name], env=env, capture_output=True,
                         text=True, timeout=30).stdout
    if "=" not in out:
        return None
    return [int(v) for v in out.split("=", 1)[1].split(",")]


def client_geometry(env, window):
    """(x, y, width, height) of a window on the screen, inside any frame around it."""
    out = subprocess.run(["xwininfo", "-id", str(window)], env=env, capture_output=True,
                         text=True, timeout=30).stdout
    values = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return tuple(int(values[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                          "Width", "Height"))


def start_openbox(env):
    """The openbox window manager on the display, once it has taken over the screen."""
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    deadline = time.time() + 20
    while time.time() < deadline:
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                             capture_output=True, text=True, timeout=30).stdout
        if "window id" in out:
            return manager
        time.sleep(0.1)
    raise RuntimeError("openbox did not start")


def framed_window(env):
    """The program's client window id, its frame extents (left, right, top, bottom) and its
    frame rectangle, once the window manager has framed it and nothing has changed for a second
    and a half (the program resizes it once, right after it is mapped)."""
    deadline = time.time() + 30
    last = None
    same = 0
    while time.time() < deadline:
        ids = xdotool(env, "search", "--onlyvisible", "--name", "^Duoglance").split()
        extents = xprop_numbers(env, ids[-1], "_NET_FRAME_EXTENTS") if ids else None
        if extents:
            x, y, width, height = client_geometry(env, ids[-1])
            left, right, top, bottom = extents
            now = (ids[-1], tuple(extents),
                   (x - left, y - top, width + left + right, height + top + bottom))
            same = same + 1 if now == last else 0
            if same == 6:
                return now
            last = now
        time.sleep(0.25)
    raise RuntimeError("the window was not framed")


def screenshot(display, x, y, width, height):
    os.environ["DISPLAY"] = display
    Gdk.init([])
    root = Gdk.get_default_root_window()
    return Gdk.pixbuf_get_from_window(root, x, y, width, height)


def pixel(pixbuf, x, y):
    data = pixbuf.get_pixels()
    at = y * pixbuf.get_rowstride() + x * pixbuf.get_n_channels()
    return data[at], data[at + 1], data[at + 2]
