"""The Windows program under Wine on a scaled screen: the window, its layout and its texts scaled.

    wine_dpi_test.py PROGRAM.exe PROBE.exe WINE_RUN PREFIX

For 144 and 192 dots per inch (150 % and 200 %), each in a Wine prefix of its own (PREFIX-144,
PREFIX-192) whose LogPixels says so, starts Xvfb, then PROGRAM, and reads the window from outside
with PROBE (`window_probe.exe layout`): the frame's outer size is 410 x 320 times the scale
(615 x 480, 820 x 640), the help text fills the panel above the row of links, the row's margins
and gaps are 10 pixels times the scale, and each text of the row is at least as large as its
text in the row's font at that scale: the row is whole. At 96 dots per inch the same window is
checked by the drop test (wine_drop_test.py) and the Linux window tests.
"""
import json
import os
import subprocess
import sys
import time

from x_session import start_xvfb, window_geometry  # noqa: E402

WIDTH, HEIGHT, GAP = 410, 320, 10


def check(condition, text):
    if not condition:
        print("FAILED: " + text)
        sys.exit(1)
    print("ok: " + text)


def near(value, wanted):
    """Within a device pixel: each edge is rounded to the device's pixels on its own."""
    return abs(value - wanted) <= 1


def prepare(wine_run, prefix, dpi):
    """A prefix of its own at dpi dots per inch; the server is stopped, so the next start reads it."""
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
    env.pop("DISPLAY", None)
    subprocess.run([wine_run, prefix, "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    for key in (r"HKCU\Control Panel\Desktop", r"HKCC\Software\Fonts"):
        subprocess.run([wine_run, prefix, "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD",
                        "/d", str(dpi), "/f"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                       timeout=300)
    subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env, stderr=subprocess.DEVNULL)


def layout_at(program, probe, wine_run, prefix, dpi):
    prepare(wine_run, prefix, dpi)
    server, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, WINEPREFIX=prefix, WINEDEBUG="-all")
    app = None
    try:
        app = subprocess.Popen([wine_run, prefix, program], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        # The probe's first start waits for the window on the screen, as the drop test's does.
        window_geometry(env)
        deadline = time.time() + 60
        seen = None
        while time.time() < deadline:
            out = subprocess.run([wine_run, prefix, probe, "layout"], env=env,
                                 capture_output=True, timeout=60).stdout
            seen = json.loads(out.decode("utf-8") or "null")
            # Laid out once the row has its texts and reaches the panel's bottom.
            if seen and len(seen["row"]) == 3 and seen["row"][0]["rect"][2] > 0:
                time.sleep(1.0)  # the first layout's last moves
                out = subprocess.run([wine_run, prefix, probe, "layout"], env=env,
                                     capture_output=True, timeout=60).stdout
                return json.loads(out.decode("utf-8"))
            time.sleep(0.3)
        check(False, f"the window is there at {dpi} dots per inch (last seen: {seen})")
        return None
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


def check_layout(seen, dpi):
    scale = dpi / 96
    check(seen["dpi"] == dpi, f"the screen has {dpi} dots per inch ({seen['dpi']})")
    outer = [round(WIDTH * scale), round(HEIGHT * scale)]
    check(seen["outer"] == outer, f"the window is {outer[0]} x {outer[1]} outer ({seen['outer']})")
    panel_width, panel_height = seen["panel"]
    status = seen["status"]
    check(status[1] == panel_height and status[2] == panel_width,
          f"the status bar is below the panel, as wide ({status}, panel {seen['panel']})")
    help_box = seen["help"]
    check(help_box[:3] == [0, 0, panel_width], f"the help text fills the panel's width ({help_box})")
    gap = GAP * scale
    row = seen["row"]
    check([r["text"] for r in row] == [" Visit home:", "duoglance.example  ",
                                       "help@duoglance.example"],
          f"the row holds the label and the two links ({[r['text'] for r in row]})")
    left = 0
    for item in row:
        x, y, width, height = item["rect"]
        text_width, text_height = item["textSize"]
        check(near(x, left + gap), f"{item['text']!r} starts {gap:g} pixels after what is left "
              f"of it ({x}, {left})")
        check(y == help_box[1] + help_box[3] and near(y + height, panel_height),
              f"{item['text']!r} is in the row below the help text ({item['rect']})")
        check(width >= text_width and height >= text_height,
              f"{item['text']!r} is whole: {width} x {height} for its text's "
              f"{text_width} x {text_height}")
        left = x + width
    check(near(left, panel_width - gap),
          f"the row ends {gap:g} pixels before the panel's edge ({left}, {panel_width})")


def main():
    program, probe, wine_run, prefix = (os.path.abspath(a) for a in sys.argv[1:5])
    for dpi in (144, 192):
        print(f"at {dpi} dots per inch:")
        check_layout(layout_at(program, probe, wine_run, f"{prefix}-{dpi}", dpi), dpi)
    return 0


sys.exit(main())
