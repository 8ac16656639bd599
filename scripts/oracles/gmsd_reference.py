"""Prints the GMSD of one pair, computed in numpy from the paper: python3 gmsd_reference.py A B

Xue, Zhang, Mou and Bovik, "Gradient magnitude similarity deviation" (2014), in the conventions
duoglance-cli documents: the luma 0.299 R + 0.587 G + 0.114 B in double (alpha ignored), the
mean of each 2 x 2 block (an odd last column or row dropped), the Prewitt kernels divided by 3
applied where the 3 x 3 neighbourhood lies inside the averaged image ("valid"), the gradient
magnitude similarity (2 m1 m2 + c) / (m1^2 + m2^2 + c) with c = 170, and its population standard
deviation. Prints repr(gmsd), or "nan" for images smaller than 6 x 6.
"""
import sys

import numpy as np
from PIL import Image

C = 170.0


def luma(path):
    rgb = np.asarray(Image.open(path).convert("RGBA"), dtype=np.float64)[:, :, :3]
    return rgb[:, :, 0] * 0.299 + rgb[:, :, 1] * 0.587 + rgb[:, :, 2] * 0.114


def downsampled(y):
    h, w = (y.shape[0] // 2) * 2, (y.shape[1] // 2) * 2
    y = y[:h, :w]
    return (y[0::2, 0::2] + y[0::2, 1::2] + y[1::2, 0::2] + y[1::2, 1::2]) / 4.0


def valid_correlation(y, kernel):
    h, w = y.shape
    out = np.zeros((h - 2, w - 2))
    for dy in range(3):
        for dx in range(3):
            out += kernel[dy, dx] * y[dy:dy + h - 2, dx:dx + w - 2]
    return out


def gradient_magnitude(y):
    hx = np.array([[1.0, 0.0, -1.0], [1.0, 0.0, -1.0], [1.0, 0.0, -1.0]]) / 3.0
    return np.sqrt(valid_correlation(y, hx) ** 2 + valid_correlation(y, hx.T) ** 2)


def gmsd(first, second):
    r, d = downsampled(luma(first)), downsampled(luma(second))
    if min(r.shape) < 3:
        return float("nan")
    mr, md = gradient_magnitude(r), gradient_magnitude(d)
    gms = (2.0 * mr * md + C) / (mr ** 2 + md ** 2 + C)
    return float(np.std(gms))


print(repr(gmsd(sys.argv[1], sys.argv[2])))
