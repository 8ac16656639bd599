"""Prints scikit-image's SSIM and PSNR for one pair: python3 skimage_figures.py FIRST SECOND

SSIM over the luma 0.299 R + 0.587 G + 0.114 B in double (alpha ignored), with the settings of
Wang et al. (2004): Gaussian weights of sigma 1.5, population covariance, data range 255. PSNR
over the three colour channels with data range 255. Prints "ssim<TAB>psnr"; "nan" for an SSIM of
an image smaller than the window and "inf" for identical colours.
"""
import sys
import warnings

import numpy as np
from PIL import Image
from skimage.metrics import peak_signal_noise_ratio, structural_similarity


def rgba(path):
    return np.asarray(Image.open(path).convert("RGBA"), dtype=np.float64)


def luma(pixels):
    return 0.299 * pixels[..., 0] + 0.587 * pixels[..., 1] + 0.114 * pixels[..., 2]


a, b = rgba(sys.argv[1]), rgba(sys.argv[2])
try:
    ssim = structural_similarity(luma(a), luma(b), gaussian_weights=True, sigma=1.5,
                                 use_sample_covariance=False, data_range=255, K1=0.01, K2=0.03)
except ValueError:
    ssim = float("nan")
with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    psnr = peak_signal_noise_ratio(a[..., :3], b[..., :3], data_range=255)
print(f"{ssim!r}\t{psnr!r}")
