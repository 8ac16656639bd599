"""The whole program under a virtual X server: two real files dragged onto the window.

    drop_test.py PROGRAM [XDND_DROP]

Starts Xvfb and PROGRAM, drags two 800 x 600 PNG files onto the help text with xdnd_drop.py beside
this file (a real XDND drag from a GTK source window, as a file manager does it), then checks that the difference
file appears beside the first file, that the window was sized for the picture, and that what the
window shows is the difference picture; then presses 1, 2 and 3 (real key presses through the X
test extension) and checks that the picture shows the first image, the second and the difference
again. Starts the program once more with the two files as arguments, as a file manager does, and
checks that it compares them at start. Then starts the program again under the openbox window
manager and checks that the frame, caption and borders included, is 410 x 320 and centred, and
that the row of links below the help text shows every label whole, as it does without a frame.
Exits 77 (skipped) when the drag tool is not there.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

from x_session import (HEIGHT, WIDTH, client_geometry, find_drop_tool,  # noqa: E402
                       framed_window, pixel, screenshot, start_openbox, start_xvfb,
                       window_geometry, write_png, xdotool)

SKIP = 77
RED_BOX = (200, 150, 600, 450)  # left, top, right, bottom: where the second image differs


def bottom_strip(display, x, y, width, height):
    """The rows of the client area below the help text's white box (the row of links and the
    status bar), as a list of rows of pixels, once two screenshots in turn agree."""
    previous = None
    deadline = time.time() + 10
    while time.time() < deadline:
        shot = screenshot(display, x, y, width, height)
        middle = width // 2
        top = next((r for r in range(height - 1, -1, -1) if pixel(shot, middle, r) == (255,) * 3),
                   None)
        strip = None
        if top is not None:
            strip = [[pixel(shot, c, r) for c in range(width)] for r in range(top + 1, height)]
        if strip and strip == previous:
            return strip
        previous = strip
        time.sleep(0.3)
    raise RuntimeError("the window did not settle")


def same_but_narrower(wide, narrow):
    """True when narrow is wide with a run of plain columns taken out at one place: every pixel
    left and right of that place matches, and each column taken out is the same as the one
    beside it (background between two labels), so no text was cut, moved or lost."""
    if len(wide) != len(narrow) or len(narrow[0]) > len(wide[0]):
        return False
    columns = len(narrow[0])
    take = len(wide[0]) - columns

    def column(rows, c):
        return [row[c] for row in rows]

    prefix = 0
    while prefix < columns and column(wide, prefix) == column(narrow, prefix):
        prefix += 1
    suffix = 0
    while suffix < columns and column(wide, -1 - suffix) == column(narrow, -1 - suffix):
        suffix += 1
    for split in range(max(1, columns - suffix), prefix + 1):
        beside = column(wide, split - 1)
        if all(column(wide, c) == beside for c in range(split, split + take)):
            return True
    return False


def mean_error(shot, expected, width, bottom):
    """The mean difference per channel of the two pictures over a grid of samples."""
    error = 0
    samples = 0
    for sy in range(5, bottom - 5, 7):
        for sx in range(5, width - 5, 7):
            a = pixel(shot, sx, sy)
            b = pixel(expected, sx, sy)
            error += sum(abs(a[k] - b[k]) for k in range(3))
            samples += 3
    return error / samples


def picture_after_key(env, display, key, geometry, settled):
    """Presses key over the window and returns the screenshot once settled(shot) holds, or the
    last one after a few seconds."""
    x, y, width, height = geometry
    xdotool(env, "mousemove", str(x + width // 2), str(y + height // 2))
    xdotool(env, "key", key)
    deadline = time.time() + 5
    while True:
        time.sleep(0.2)
        shot = screenshot(display, x, y, width, height)
        if settled(shot) or time.time() > deadline:
            return shot


def check(condition, text):
    if not condition:
        print("FAILED: " + text)
        sys.exit(1)
    print("ok: " + text)


def main():
    program = os.path.abspath(sys.argv[1])
    drop = find_drop_tool(sys.argv[2] if len(sys.argv) > 2 else None)
    if drop is None:
        print("skipped: the drag tool not found (DUOGLANCE_XDND_DROP)")
        return SKIP
    work = pathlib.Path(tempfile.mkdtemp(prefix="duoglance-e2e-"))
    server, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
    app = None
    manager = None
    try:
        write_png(work / "a.png", None)
        write_png(work / "b.png", RED_BOX)
        app = subprocess.Popen([program], env=env, cwd=work)
        x, y, width, height = window_geometry(env)
        check((width, height) == (410, 320), f"the window starts 410 x 320 (is {width} x {height})")
        unframed_row = bottom_strip(display, x, y, width, height)

        subprocess.run([drop, str(x + width // 2), str(y + 60), str(work / "a.png"),
                        str(work / "b.png")], env=env, check=True, timeout=60)
        output = work / "diff-a.b.jpg"
        deadline = time.time() + 20
        while not output.exists() and time.time() < deadline:
            time.sleep(0.1)
        check(output.exists(), "the difference file appears beside the first file")

        time.sleep(1.0)  # the resize and the repaint after the run
        x, y, width, height = window_geometry(env)
        check(width == WIDTH + 5 and HEIGHT + 5 < height < HEIGHT + 5 + 60,
              f"the client area is sized for the picture (window {width} x {height})")

        shot = screenshot(display, x, y, width, height)
        # The picture fills the upper area down to the row of links: find its bottom edge, the
        # first row from the top whose left pixel is no longer the picture's black.
        bottom = next(r for r in range(height) if sum(pixel(shot, 2, r)) > 90)
        check(HEIGHT - 60 < bottom <= HEIGHT + 5, f"the picture is {width} x {bottom} on screen")
        expected = GdkPixbuf.Pixbuf.new_from_file(str(output)).scale_simple(
            width, bottom, GdkPixbuf.InterpType.BILINEAR)
        mean = mean_error(shot, expected, width, bottom)
        check(mean < 8, f"the window shows the difference picture (mean error {mean:.2f})")
        centre = pixel(shot, width // 2, bottom // 2)
        check(centre[0] > 200 and centre[1] < 60 and centre[2] < 60,
              f"the changed area is red on screen {centre}")

        # The keys: the first image is black all over, the second red in the middle.
        geometry = (x, y, width, height)
        middle = (width // 2, bottom // 2)

        def red(shot):
            got = pixel(shot, *middle)
            return got[0] > 200 and got[1] < 60 and got[2] < 60

        shot = picture_after_key(env, display, "1", geometry, lambda shot: not red(shot))
        check(pixel(shot, *middle) == (0, 0, 0) and pixel(shot, 20, 20) == (0, 0, 0),
              f"1 shows the first image, black (middle {pixel(shot, *middle)})")
        shot = picture_after_key(env, display, "2", geometry, red)
        check(red(shot) and pixel(shot, 20, 20) == (0, 0, 0),
              f"2 shows the second image, red in the middle {pixel(shot, *middle)}")
        shot = picture_after_key(env, display, "1", geometry, lambda shot: not red(shot))
        shot = picture_after_key(env, display, "3", geometry, red)
        mean = mean_error(shot, expected, width, bottom)
        check(red(shot) and mean < 8,
              f"3 shows the difference picture again (mean error {mean:.2f})")
        app.terminate()
        app.wait(timeout=10)
        app = None

        # The files named at start, as a file manager opens them.
        output.unlink()
        app = subprocess.Popen([program, str(work / "a.png"), str(work / "b.png")], env=env,
                               cwd=work)
        deadline = time.time() + 20
        while not output.exists() and time.time() < deadline:
            time.sleep(0.1)
        check(output.exists(), "FIRST SECOND on the command line are compared at start")
        time.sleep(1.0)
        x, y, width, height = window_geometry(env)
        check(width == WIDTH + 5, f"and the window is sized for the picture (width {width})")
        app.terminate()
        app.wait(timeout=10)
        app = None

        # Under a window manager the caption and borders count in the 410 x 320.
        manager = start_openbox(env)
        app = subprocess.Popen([program], env=env, cwd=work)
        window, extents, frame = framed_window(env)
        fx, fy, fwidth, fheight = frame
        check(extents != (0, 0, 0, 0), f"openbox frames the window {extents}")
        check((fwidth, fheight) == (410, 320),
              f"the frame is 410 x 320 under openbox (is {fwidth} x {fheight})")
        dx, dy = fx + fwidth / 2 - 1920 / 2, fy + fheight / 2 - 1080 / 2
        check(abs(dx) <= 1 and abs(dy) <= 1, f"the frame is centred (off by {dx}, {dy})")
        x, y, width, height = client_geometry(env, window)
        framed_row = bottom_strip(display, x, y, width, height)
        check(same_but_narrower(unframed_row, framed_row),
              f"the {width} x {height} client area shows the row of links whole, as without a frame")
        return 0
    finally:
        if app is not None:
            app.terminate()
            app.wait(timeout=10)
        if manager is not None:
            manager.terminate()
            manager.wait(timeout=10)
        server.terminate()
        server.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


sys.exit(main())
