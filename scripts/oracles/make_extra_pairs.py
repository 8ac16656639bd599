"""Writes the pairs the oracle check adds to the benchmark's: python3 make_extra_pairs.py DIR

- jpeg-noise: the benchmark's 4K JPEG pair decoded and stored as PNG, so that every pixel carries
  compression noise and many deltas lie near any threshold;
- shapes-aa: anti-aliased discs and lines (drawn four times larger and reduced), the second with
  the shapes moved by a pixel and one disc recoloured: edges the anti-aliasing test must judge;
- alpha: semi-transparent colours against each other, blended over white by both tools.
Prints NAME<TAB>FIRST<TAB>SECOND per pair.
"""
import os
import sys

import numpy as np
from PIL import Image, ImageDraw

out = sys.argv[1]
jpegs = sys.argv[2:4]
os.makedirs(out, exist_ok=True)


def save(name, first, second):
    paths = [os.path.join(out, f"{name}-{side}.png") for side in "ab"]
    first.save(paths[0])
    second.save(paths[1])
    print(f"{name}\t{paths[0]}\t{paths[1]}")


if len(jpegs) == 2:
    save("jpeg-noise", Image.open(jpegs[0]).convert("RGB"), Image.open(jpegs[1]).convert("RGB"))


def shapes(shift, recolour):
    scale = 4
    big = Image.new("RGB", (800 * scale, 600 * scale), (250, 250, 250))
    draw = ImageDraw.Draw(big)
    rng = np.random.default_rng(7)
    for k in range(60):
        x, y = rng.integers(0, 760, 2) * scale
        r = int(rng.integers(8, 40)) * scale
        colour = tuple(int(c) for c in rng.integers(0, 200, 3))
        if recolour and k == 5:
            colour = (255, 0, 0)
        d = shift * scale if k % 3 == 0 else 0
        draw.ellipse([x + d, y, x + d + r, y + r], fill=colour)
        draw.line([x, y + r, x + 3 * r, y + 2 * r + d], fill=colour, width=2 * scale)
    return big.resize((800, 600), Image.LANCZOS)


save("shapes-aa", shapes(0, False), shapes(1, True))

rng = np.random.default_rng(11)
first = rng.integers(0, 256, (300, 400, 4), dtype=np.uint8)
second = first.copy()
second[..., 3] = np.clip(second[..., 3].astype(int) + rng.integers(-3, 4, (300, 400)), 0, 255)
second[100:200, 100:300, :3] //= 2
save("alpha", Image.fromarray(first, "RGBA"), Image.fromarray(second, "RGBA"))
