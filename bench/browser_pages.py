#!/usr/bin/env python3
"""Renders a baseline and a current folder of browser screenshots for timing folder mode.

Every page is made from one of a few templates (an article, a data table, a form, a dashboard
of gradient cards and inline SVG charts, a gallery of lists and pictures), its words, colours,
sizes and pictures drawn from a random generator seeded with the page's number, so that the same
arguments give the same pages. Headless chromium (Debian's, named in scripts/install-deps)
screenshots each page at one window size. In the current folder every tenth page (0, 10, 20, ...)
is rendered again with one small change (a word, a colour or a box moved a few pixels); the
others are copies of their baseline file, as a second rendering of the same page gives the same
bytes.

Usage: bench/browser_pages.py [--pages N] [--jobs N] [--size WxH] [--out DIR]
"""

import argparse
import base64
import concurrent.futures
import hashlib
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import zlib

WORDS = (
    "report build release screen pixel window folder change review status branch merge "
    "deploy server client request account setting profile invoice order customer product "
    "price total summary detail history search filter export import update version module "
    "package network storage memory process thread market quarter budget project schedule "
    "meeting design layout colour theme header footer sidebar content article gallery").split()
FONTS = ('"DejaVu Sans", sans-serif', '"DejaVu Serif", serif', '"DejaVu Sans Mono", monospace')
PALETTE = ("#24476b", "#2e7d32", "#8e24aa", "#c62828", "#ef6c00", "#00838f", "#37474f",
           "#5d4037", "#1565c0", "#ad1457")


def pngBytes(width, height, rows):
    """An 8-bit RGB PNG of rows (bytes of width * 3 each), unfiltered rows, zlib level 6."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def picture(seed, width=192, height=128):
    """A photo-like picture: smooth waves of colour with a little grain, as a data URL."""
    rng = random.Random(seed)
    fx, fy, phase = rng.uniform(0.02, 0.08), rng.uniform(0.02, 0.08), rng.uniform(0, 6.3)
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            v = math.sin(x * fx + phase) + math.cos(y * fy - phase) + math.sin((x + y) * 0.03)
            grain = rng.randint(-12, 12)
            row += bytes((
                max(0, min(255, int(128 + 60 * v) + grain)),
                max(0, min(255, int(110 + 50 * math.sin(v + phase)) + grain)),
                max(0, min(255, int(90 + 70 * math.cos(v * 1.3)) + grain))))
        rows.append(bytes(row))
    return "data:image/png;base64," + base64.b64encode(pngBytes(width, height, rows)).decode()


class Page:
    """One page's HTML; the change, when given, alters one thing without moving the rest."""

    def __init__(self, number, pictures, change=None):
        self.rng = random.Random(number * 7919 + 17)
        self.pictures = pictures
        self.change = change
        self.accent = self.rng.choice(PALETTE)
        self.font = self.rng.choice(FONTS)
        self.size = self.rng.choice((13, 14, 15, 16))
        self.moved = self.rng.randrange(4)  # which block the change "move" shifts

    def words(self, low, high):
        return " ".join(self.rng.choice(WORDS) for _ in range(self.rng.randint(low, high)))

    def title(self):
        text = self.words(3, 6).capitalize()
        if self.change == "word":
            text = text.rsplit(" ", 1)[0] + " " + "revised"
        return text

    def block(self, index, html):
        if self.change == "move" and index == self.moved:
            return '<div style="position:relative;left:7px;top:5px">' + html + "</div>"
        return html

    def colour(self):
        if self.change != "colour":
            return self.accent
        r, g, b = (int(self.accent[i:i + 2], 16) for i in (1, 3, 5))
        return "#%02x%02x%02x" % (min(255, r + 40), g, max(0, b - 20))

    def paragraphs(self, count):
        return "".join("<p>%s.</p>" % self.words(25, 60).capitalize() for _ in range(count))

    def article(self):
        pic = self.rng.choice(self.pictures)
        return [
            "<h1>%s</h1>" % self.title(),
            "<h2>%s</h2>%s" % (self.words(2, 5).capitalize(), self.paragraphs(2)),
            '<img src="%s" width="384" height="256" style="float:right;margin:0 0 12px 16px">'
            "%s" % (pic, self.paragraphs(2)),
            "<blockquote>%s</blockquote>%s" % (self.words(12, 20), self.paragraphs(2)),
        ]

    def table(self):
        columns = self.rng.randint(4, 7)
        head = "".join("<th>%s</th>" % self.rng.choice(WORDS) for _ in range(columns))
        rows = "".join(
            "<tr>%s</tr>" % "".join(
                "<td>%s</td>" % (self.rng.choice(WORDS) if c == 0 else
                                 "{:,.2f}".format(self.rng.uniform(0, 99999)))
                for c in range(columns))
            for _ in range(self.rng.randint(12, 22)))
        return [
            "<h1>%s</h1>" % self.title(),
            "<p>%s.</p>" % self.words(15, 30).capitalize(),
            "<table><thead><tr>%s</tr></thead><tbody>%s</tbody></table>" % (head, rows),
            "<p><small>%s</small></p>" % self.words(8, 16),
        ]

    def form(self):
        fields = "".join(
            '<label>%s <input type="text" value="%s"></label>' %
            (self.rng.choice(WORDS).capitalize(), self.words(1, 3))
            for _ in range(self.rng.randint(4, 8)))
        options = "".join("<option>%s</option>" % self.rng.choice(WORDS) for _ in range(4))
        checks = "".join(
            '<label><input type="checkbox"%s> %s</label>' %
            (" checked" if self.rng.random() < 0.5 else "", self.words(1, 3))
            for _ in range(4))
        return [
            "<h1>%s</h1>" % self.title(),
            '<form class="box">%s<label>Kind <select>%s</select></label></form>' %
            (fields, options),
            '<div class="box">%s<textarea rows="4">%s</textarea></div>' %
            (checks, self.words(10, 30)),
            '<div><button class="primary">%s</button> <button>%s</button></div>' %
            (self.rng.choice(WORDS).capitalize(), self.rng.choice(WORDS).capitalize()),
        ]

    def chart(self):
        bars = [self.rng.randint(10, 140) for _ in range(self.rng.randint(6, 14))]
        width = 360 // len(bars)
        rects = "".join(
            '<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>' %
            (i * width + 4, 150 - h, width - 6, h, self.colour() if i % 3 else "#90a4ae")
            for i, h in enumerate(bars))
        points = " ".join("%d,%d" % (i * width + width // 2, 150 - h + 6)
                          for i, h in enumerate(bars))
        return ('<svg width="380" height="160" viewBox="0 0 380 160">%s'
                '<polyline points="%s" fill="none" stroke="#333" stroke-width="2"/>'
                '<circle cx="330" cy="30" r="18" fill="%s" opacity="0.6"/></svg>' %
                (rects, points, self.rng.choice(PALETTE)))

    def dashboard(self):
        cards = "".join(
            '<div class="card" style="background:linear-gradient(%ddeg,%s,%s)">'
            "<b>%s</b><span>%s</span></div>" %
            (self.rng.randrange(0, 360), self.rng.choice(PALETTE), self.rng.choice(PALETTE),
             "{:,}".format(self.rng.randrange(100, 999999)), self.words(1, 3))
            for _ in range(4))
        return [
            "<h1>%s</h1>" % self.title(),
            '<div class="cards">%s</div>' % cards,
            '<div class="box">%s %s</div>' % (self.chart(), self.chart()),
            self.paragraphs(1),
        ]

    def gallery(self):
        items = "".join("<li>%s</li>" % self.words(3, 9) for _ in range(self.rng.randint(5, 9)))
        steps = "".join("<li>%s</li>" % self.words(4, 12) for _ in range(self.rng.randint(3, 6)))
        pics = "".join('<img src="%s" width="%d" height="%d">' %
                       (self.rng.choice(self.pictures), w, w * 2 // 3)
                       for w in (self.rng.choice((192, 240, 288)) for _ in range(6)))
        return [
            "<h1>%s</h1>" % self.title(),
            "<ul>%s</ul>" % items,
            '<div class="pics">%s</div>' % pics,
            "<ol>%s</ol>" % steps,
        ]

    def html(self):
        template = self.rng.choice((self.article, self.table, self.form, self.dashboard,
                                    self.gallery))
        nav = "".join("<a>%s</a>" % self.rng.choice(WORDS).capitalize() for _ in range(5))
        blocks = "".join(self.block(i, b) for i, b in enumerate(template()))
        accent = self.colour()
        return """<!DOCTYPE html><html><head><meta charset="utf-8"><style>
html,body{margin:0;background:#fafafa;color:#222;font:%dpx/1.45 %s}
header{background:%s;color:#fff;padding:14px 32px;font-size:22px}
nav{background:#eceff1;padding:8px 32px}nav a{margin-right:24px;color:%s}
main{padding:8px 32px;max-width:1400px}h1{color:%s;margin:12px 0}
table{border-collapse:collapse;width:100%%}th{background:%s;color:#fff;text-align:left}
th,td{padding:5px 10px;border-bottom:1px solid #ccc}tr:nth-child(even) td{background:#f0f4f8}
.box{border:1px solid #bbb;border-radius:6px;padding:12px;margin:10px 0;background:#fff}
label{display:inline-block;margin:6px 18px 6px 0}input,select,textarea{font:inherit}
button{font:inherit;padding:6px 18px;border-radius:4px;border:1px solid #888;margin-right:8px}
button.primary{background:%s;color:#fff;border-color:%s}
.cards{display:flex;gap:16px}.card{flex:1;height:110px;border-radius:8px;color:#fff;padding:14px}
.card b{display:block;font-size:28px}.pics img{margin:6px;border-radius:4px}
blockquote{border-left:4px solid %s;margin:10px 0;padding:4px 14px;font-style:italic}
footer{position:fixed;bottom:0;left:0;right:0;background:#263238;color:#cfd8dc;padding:8px 32px}
</style></head><body><header>%s</header><nav>%s</nav><main>%s</main>
<footer>%s</footer></body></html>
""" % (self.size, self.font, self.accent, accent, accent, self.accent, accent, accent, accent,
       self.words(2, 4).capitalize(), nav, blocks, self.words(6, 12))


def changeOf(number):
    return ("word", "colour", "move")[random.Random(number).randrange(3)]


class Browser:
    """Headless chromium, one process a screenshot, one profile folder a worker thread."""

    def __init__(self, executable, size, scratch):
        self.executable = executable
        self.size = size
        self.scratch = scratch
        self.local = threading.local()

    def shoot(self, html, png):
        if not hasattr(self.local, "profile"):
            self.local.profile = tempfile.mkdtemp(dir=self.scratch)
        command = [
            self.executable, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--hide-scrollbars", "--force-device-scale-factor=1", "--disable-lcd-text",
            "--user-data-dir=" + self.local.profile, "--window-size=%d,%d" % self.size,
            "--screenshot=" + png, "file://" + html]
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              check=False)
        if done.returncode != 0 or not os.path.isfile(png):
            raise RuntimeError("chromium failed on %s: %s" % (html, done.stderr.decode()[-400:]))


def render(args, out):
    scratch = tempfile.mkdtemp(dir=out)
    pages = os.path.join(out, "pages")
    for folder in ("baseline", "current", pages):
        os.makedirs(os.path.join(out, folder), exist_ok=True)
    pictures = [picture(k) for k in range(8)]
    jobs = []  # (html, png)
    for number in range(args.pages):
        name = "%04d" % number
        base = os.path.join(pages, name + ".html")
        with open(base, "w", encoding="utf-8") as f:
            f.write(Page(number, pictures).html())
        jobs.append((base, os.path.join(out, "baseline", name + ".png")))
        if number % 10 == 0:
            changed = os.path.join(pages, name + "-changed.html")
            with open(changed, "w", encoding="utf-8") as f:
                f.write(Page(number, pictures, changeOf(number)).html())
            jobs.append((changed, os.path.join(out, "current", name + ".png")))
    browser = Browser(args.browser, args.size, scratch)
    try:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for _ in pool.map(lambda job: browser.shoot(*job), jobs):
                pass
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for number in range(args.pages):
        if number % 10 != 0:
            name = "%04d.png" % number
            shutil.copyfile(os.path.join(out, "baseline", name), os.path.join(out, "current", name))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--pages", type=int, default=1000, help="pages (default 1000)")
    parser.add_argument("--jobs", type=int, default=3, help="chromium processes at once (3)")
    parser.add_argument("--size", default="1920x1080", help="window size WxH (1920x1080)")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                      "..", "build", "browser-pages"))
    parser.add_argument("--browser", default=os.environ.get("CHROMIUM", "/usr/bin/chromium"))
    args = parser.parse_args()
    try:
        args.size = tuple(int(v) for v in args.size.lower().split("x"))
        if len(args.size) != 2 or min(args.size) < 16 or args.pages < 1 or args.jobs < 1:
            raise ValueError
    except ValueError:
        parser.error("--size takes WIDTHxHEIGHT of at least 16 pixels, --pages and --jobs >= 1")
    if not os.access(args.browser, os.X_OK):
        sys.exit("browser_pages.py: no chromium at %s (scripts/install-deps installs it)" %
                 args.browser)
    out = os.path.abspath(args.out)
    # The set is written again only when what it is made from changes.
    with open(os.path.abspath(__file__), "rb") as f:
        stamp = hashlib.sha256(f.read() + repr((args.pages, args.size)).encode()).hexdigest()
    stampFile = os.path.join(out, "stamp")
    if os.path.isfile(stampFile) and open(stampFile, encoding="ascii").read() == stamp:
        return
    for folder in ("baseline", "current", "pages"):
        shutil.rmtree(os.path.join(out, folder), ignore_errors=True)
    os.makedirs(out, exist_ok=True)
    print("== rendering %d pages into %s" % (args.pages, out), file=sys.stderr)
    render(args, out)
    with open(stampFile, "w", encoding="ascii") as f:
        f.write(stamp)


if __name__ == "__main__":
    main()
