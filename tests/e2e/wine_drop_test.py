"""The Windows program under Wine, under a virtual X server: real files dragged onto the window.

    wine_drop_test.py PROGRAM.exe PROBE.exe WINE_RUN PREFIX [XDND_DROP]

Starts Xvfb, then Wine in a prefix of this test's own (so that its server knows the display
from the start) and PROGRAM in it. Checks the help text, then drags two 800 x 600 PNG files
onto it with xdnd_drop.py beside this file (a real XDND drag, which Wine hands to the window's
OLE drop target):
the difference file appears beside the first file, the window is sized for the picture, shows
it, and the status bar has the summary line. A pair with non-ASCII names dropped onto the
picture works the same. A run that fails (a folder where the difference file should go) shows
the error box with the IOError text, while the drag itself ends at once, and the status line
stays. PROBE reads the window's texts and states from outside (WM_GETTEXT). Exits 77 (skipped)
when the drag tool is not there.
"""
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

from x_session import (HEIGHT, WIDTH, find_drop_tool, pixel, screenshot,  # noqa: E402
                       start_xvfb, window_geometry, write_png)

SKIP = 77
RED_BOX = (200, 150, 600, 450)
HELP_TEXT = ("\n  Drag & drop two images of the same type here\n  such as: a.png and b.png\n\n"
             "  Output file: diff-a.b.jpg\n\n  Supported image formats:\n"
             "  .png .jpg .bmp .tga .webp .gif .tif .avif\n\n")


def check(condition, text):
    if not condition:
        print("FAILED: " + text)
        sys.exit(1)
    print("ok: " + text)


def wait_for(what, test, seconds=30, last=None):
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = test()
        if value:
            check(True, what)
            return value
        time.sleep(0.2)
    check(False, what + (f" (last seen: {last})" if last is not None else ""))
    return None


def main():
    program, probe, wine_run, prefix = (os.path.abspath(a) for a in sys.argv[1:5])
    drop = find_drop_tool(sys.argv[5] if len(sys.argv) > 5 else None)
    if drop is None:
        print("skipped: the drag tool not found (DUOGLANCE_XDND_DROP)")
        return SKIP
    work = pathlib.Path(tempfile.mkdtemp(prefix="duoglance-wine-e2e-"))
    server, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, WINEPREFIX=prefix, WINEDEBUG="-all")
    # A server of this prefix left from before knows another display, or none.
    subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env, stderr=subprocess.DEVNULL)
    app = None

    def state(command="state"):
        out = subprocess.run([wine_run, prefix, probe, command], env=env, capture_output=True,
                             timeout=60).stdout
        return json.loads(out.decode("utf-8") or "null")

    try:
        write_png(work / "a.png", None)
        write_png(work / "b.png", RED_BOX)
        shutil.copy(work / "a.png", work / "café 写真.png")
        shutil.copy(work / "b.png", work / "📷 ü.png")
        os.mkdir(work / "diff-a.folder.jpg")
        shutil.copy(work / "a.png", work / "folder.png")

        app = subprocess.Popen([wine_run, prefix, program], env=env, cwd=work,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        x, y, width, height = window_geometry(env)
        shown = wait_for("the window's controls are there", lambda: state())
        check(shown["title"].startswith("Duoglance"), f"the title is {shown['title']!r}")
        # A rich edit box gives its paragraphs back ended by CR LF.
        help_text = shown["help"].replace("\r\n", "\n").replace("\r", "\n")
        check(help_text == HELP_TEXT, f"the help text is shown, line for line ({help_text!r})")
        check(shown["helpVisible"] and not shown["pictureVisible"],
              "the help text is shown, the picture not yet")

        subprocess.run([drop, str(x + width // 2), str(y + 60), str(work / "a.png"),
                        str(work / "b.png")], env=env, check=True, timeout=60)
        output = work / "diff-a.b.jpg"
        wait_for("the difference file appears beside the first file", output.exists)
        summary = re.compile(r"^ \d+\.\d{3}% Similarity - a\.png b\.png - \d\d:\d\d:\d\d$")
        seen = {}

        def finished():
            # Read from another process, so taken as a whole once it is all there.
            seen.update(state())
            return (summary.match(seen["status"]) and seen["pictureVisible"] and
                    not seen["helpVisible"] and seen["panel"] == [WIDTH + 5, HEIGHT + 5])
        wait_for("the picture is shown in a client area sized for it, the help text hidden, and "
                 "the summary line is in the status bar", finished, last=seen)
        # A quarter of the pixels differ by 255 in one of four channels.
        check(seen["status"].startswith(" 93.750% Similarity"),
              f"the similarity is the pair's ({seen['status']!r})")
        # The parts after the summary line are in the status bar's tool tip.
        check(seen["statusTips"] == 1,
              f"the status bar has its tool tip ({seen['statusTips']} tools)")

        time.sleep(1.0)  # the repaint after the run
        x, y, width, height = window_geometry(env)
        shot = screenshot(display, x, y, width, height)
        centre = pixel(shot, WIDTH // 2, HEIGHT // 2)
        corner = pixel(shot, 20, 20)
        check(centre[0] > 200 and centre[1] < 60 and centre[2] < 60,
              f"the changed area is red on screen {centre}")
        check(max(corner) < 40, f"the unchanged area is black on screen {corner}")

        # The viewer's keys, real key presses through the X test extension over the window: the
        # first image is black all over, the second red in the middle.
        def after(*actions, settled):
            subprocess.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 3)],
                           env=env, timeout=30)
            for action in actions:
                subprocess.run(["xdotool", *action], env=env, timeout=30)
            deadline = time.time() + 10
            while True:
                time.sleep(0.3)
                shot = screenshot(display, x, y, width, height)
                if settled(shot) or time.time() > deadline:
                    return shot

        def red(shot):
            got = pixel(shot, WIDTH // 2, HEIGHT // 2)
            return got[0] > 200 and got[1] < 60 and got[2] < 60

        shot = after(["key", "1"], settled=lambda shot: not red(shot))
        check(max(pixel(shot, WIDTH // 2, HEIGHT // 2)) < 40 and max(pixel(shot, 20, 20)) < 40,
              f"1 shows the first image, black ({pixel(shot, WIDTH // 2, HEIGHT // 2)})")
        shot = after(["key", "2"], settled=red)
        check(red(shot) and max(pixel(shot, 20, 20)) < 40,
              f"2 shows the second image, red in the middle {pixel(shot, WIDTH // 2, HEIGHT // 2)}")
        # Zoomed in four wheel notches around a point near the red box's top-left corner: the
        # box grows up and to the left, over a point that was black just outside it.
        outside = (195, 145)
        check(max(pixel(shot, *outside)) < 40, f"outside the box is black {pixel(shot, *outside)}")
        corner_at = (200 + 30, 150 + 30)
        subprocess.run(["xdotool", "mousemove", str(x + corner_at[0]), str(y + corner_at[1])],
                       env=env, timeout=30)
        subprocess.run(["xdotool", "click", "--repeat", "4", "4"], env=env, timeout=30)
        time.sleep(1.0)
        shot = screenshot(display, x, y, width, height)
        check(pixel(shot, *outside)[0] > 200 and red(shot),
              f"the wheel zooms in around the pointer (the red box grows over {outside})")
        shot = after(["key", "0"], ["key", "3"],
                     settled=lambda shot: max(pixel(shot, *outside)) < 40)
        check(red(shot) and max(pixel(shot, 20, 20)) < 40 and max(pixel(shot, *outside)) < 40,
              "0 and 3 show the difference picture, fitted, again")

        # Non-ASCII names, dropped onto the picture this time.
        subprocess.run([drop, str(x + width // 2), str(y + 100), str(work / "café 写真.png"),
                        str(work / "📷 ü.png")], env=env, check=True, timeout=60)
        wait_for("the difference of the non-ASCII pair appears under its name",
                 (work / "diff-café 写真.📷 ü.jpg").exists)
        wait_for("the status line names the non-ASCII pair",
                 lambda: "% Similarity - café 写真.png 📷 ü.png - " in state()["status"])
        before = state()["status"]

        # A run that fails: the error box comes once the drag is over, which it is at once.
        started = time.time()
        subprocess.run([drop, str(x + width // 2), str(y + 100), str(work / "a.png"),
                        str(work / "folder.png")], env=env, check=True, timeout=60)
        check(time.time() - started < 30, "the drag of a failing pair ends at once")
        box = wait_for("the error box appears", lambda: state("error-box"))
        expected = re.compile(r"^Failed to write the image to .*\\diff-a\.folder\.jpg \[IOError\]$")
        check(expected.match(box["text"]) is not None, f"the error box says {box['text']!r}")
        subprocess.run([wine_run, prefix, probe, "close-error"], env=env, timeout=60)
        wait_for("the error box closes", lambda: state("error-box") is None)
        check(state()["status"] == before, "the status line stays as it was")
        return 0
    finally:
        if app is not None:
            app.terminate()
            try:
                app.wait(timeout=10)
            except subprocess.TimeoutExpired:
                app.kill()
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        server.terminate()
        server.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


sys.exit(main())
