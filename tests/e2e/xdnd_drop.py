#!/usr/bin/python3
"""xdnd_drop.py X Y [FILE...]: a real X drag and drop, as a user drags files out of a file manager.

A small GTK window of this script's own, at the screen's top-left corner, offers the FILEs as
text/uri-list in the order given (plain text when there is none); xdotool presses in it, carries
the pointer to screen point X,Y in steps (so that the source sees a drag and the target sees it
enter and move) and releases there. Exits 0 once the source says the drag is over, 1 when it never
is. Needs DISPLAY and Debian's xdotool, python3-gi and gir1.2-gtk-3.0 (scripts/install-deps).

Run with --source FILE... it is the drag source alone, which the driver starts.
"""
import os
import subprocess
import sys
import threading
import time

SOURCE_TITLE = "duoglance-drag-source"
FINISHED = "drag finished"


def run_source(files):
    import gi

    gi.require_version("Gtk", "3.0")
    from gi.repository import Gdk, GLib, Gtk

    window = Gtk.Window(title=SOURCE_TITLE)
    window.set_default_size(60, 60)
    window.move(0, 0)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="drag"))
    window.add(area)
    target = ("text/uri-list", 0) if files else ("text/plain", 1)
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new(target[0], 0, target[1])],
                         Gdk.DragAction.COPY)

    def give(_widget, _context, data, _info, _time):
        if files:
            data.set_uris([GLib.filename_to_uri(os.path.abspath(f), None) for f in files])
        else:
            data.set_text("plain text, no files", -1)

    def ended(_widget, _context):
        print(FINISHED, flush=True)
        GLib.timeout_add(300, Gtk.main_quit)

    area.connect("drag-data-get", give)
    area.connect("drag-end", ended)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=False, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=30)


def drive(x, y, files):
    source = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--source", *files],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    lines = []
    finished = threading.Event()

    def read():
        for line in source.stdout:
            lines.append(line)
            if line.strip() == FINISHED:
                finished.set()

    threading.Thread(target=read, daemon=True).start()
    try:
        deadline = time.time() + 10
        while time.time() < deadline:
            found = subprocess.run(["xdotool", "search", "--name", "^" + SOURCE_TITLE + "$"],
                                   capture_output=True, text=True, timeout=30)
            if found.stdout.strip():
                break
            time.sleep(0.1)
        time.sleep(0.3)  # mapped is not yet ready for a press
        start = 20
        xdotool("mousemove", str(start), str(start), "mousedown", "1")
        time.sleep(0.2)
        steps = 8
        for k in range(1, steps + 1):
            xdotool("mousemove", str(start + (x - start) * k // steps),
                    str(start + (y - start) * k // steps))
            time.sleep(0.1)
        time.sleep(0.2)
        xdotool("mouseup", "1")
        if finished.wait(10):
            return 0
        sys.stderr.write("xdnd_drop.py: the drag did not finish\n" + "".join(lines))
        return 1
    finally:
        if source.poll() is None:
            source.kill()
        source.wait()


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "--source":
        run_source(sys.argv[2:])
        return 0
    if len(sys.argv) < 3:
        sys.stderr.write("usage: xdnd_drop.py X Y [FILE...]\n")
        return 2
    return drive(int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:])


if __name__ == "__main__":
    sys.exit(main())
