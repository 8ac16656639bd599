"""The duoglance module, installed from its wheel, against duoglance-cli.

    duoglance_module_test.py DUOGLANCE_CLI SOURCE_DIR [unittest arguments]

Run by the venv's python (tests/python/install_wheel.sh). Pairs are the samples, pairs of the
anti-aliasing tests and pairs written here (two sizes, JPEGs, names with spaces, accents, CJK and
emoji); images are read and written with Pillow. The class SsimAgainstScikitImage exits 77 with
a printed reason where scikit-image is not installed.
"""
import importlib.util
import json
import math
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

import numpy
from PIL import Image

import duoglance

CLI = sys.argv[1] if __name__ == "__main__" else os.environ.get("DUOGLANCE_CLI", "")
ROOT = pathlib.Path(sys.argv[2] if __name__ == "__main__" else ".")
# Keys that name files: the module's arrays have none, and the difference files sit elsewhere.
PATH_KEYS = ("first", "second", "output")

# Option rows: the module's keywords and the command line's arguments for the same run.
OPTION_ROWS = [
    ({}, []),
    ({"threshold": 0}, ["--threshold", "0"]),
    ({"threshold": 0.3, "ignore_antialiasing": True}, ["--threshold", "0.3",
                                                       "--ignore-antialiasing"]),
    ({"ssim": True, "max_regions": 1}, ["--ssim", "--max-regions", "1"]),
    ({"style": "highlight", "fade": 0.3, "diff_color": "#00ff00"},
     ["--style", "highlight", "--fade", "0.3", "--diff-color", "#00ff00"]),
    ({"style": "mask"}, ["--style", "mask"]),
    ({"style": b"mask", "threshold": 0.2}, ["--style", "mask", "--threshold", "0.2"]),
    ({"ignore": [(1, 1, 3, 3), "0,0,2,2"]}, ["--ignore", "1,1,3,3", "--ignore", "0,0,2,2"]),
    ({"ignore": numpy.array([2, 1, 4, 3]).tolist()}, ["--ignore", "2,1,4,3"]),
    ({"ignore": tuple(numpy.array([0, 2, 5, 1]))}, ["--ignore", "0,2,5,1"]),
    ({"method": "bicubic", "shift_tolerance": 2}, ["--method", "bicubic",
                                                   "--shift-tolerance", "2"]),
    ({"size_mismatch": "fail"}, ["--size-mismatch", "fail"]),
    ({"max_changed_percent": 5, "min_psnr": 20.5, "min_similarity": 90},
     ["--max-changed-percent", "5", "--min-psnr", "20.5", "--min-similarity", "90"]),
]


def random_image(width, height, seed, channels=4):
    pixels = numpy.random.default_rng(seed).integers(0, 256, (height, width, channels),
                                                     dtype=numpy.uint8)
    if channels == 4:
        pixels[..., 3] = numpy.where(pixels[..., 3] < 128, 255, pixels[..., 3])
    return pixels


def rgba(path):
    with Image.open(path) as image:
        return numpy.asarray(image.convert("RGBA"))


def run_cli(first, second, arguments, output):
    done = subprocess.run([CLI, "--json", "--output", str(output), *arguments, str(first),
                           str(second)], capture_output=True, check=False)
    if done.returncode not in (0, 1):
        raise AssertionError(f"duoglance-cli failed: {done.stderr.decode()}")
    return json.loads(done.stdout)


def figures(result):
    values = json.loads(result.json)
    return {key: value for key, value in values.items() if key not in PATH_KEYS}


class Pairs:
    """The pairs in a scratch folder, made once."""

    folder = None
    pairs = []

    @classmethod
    def make(cls):
        if cls.folder is not None:
            return
        cls.folder = pathlib.Path(tempfile.mkdtemp(prefix="duoglance python "))
        data = ROOT / "tests" / "data" / "antialias"
        copies = [(ROOT / "samples" / "scene-edited.png", "szene geändert 😀.png"),
                  (ROOT / "samples" / "scene.png", "szene 小.png"),
                  (data / "edge-moved-a.png", "edge a.png"),
                  (data / "edge-moved-b.png", "edge b.png"),
                  (data / "blocks-2-a.png", "blocks a.png"),
                  (data / "blocks-2-b.png", "blocks b.png")]
        for source, name in copies:
            shutil.copyfile(source, cls.folder / name)
        Image.fromarray(random_image(40, 30, 5)).save(cls.folder / "groß é.png")
        Image.fromarray(random_image(23, 17, 4)).save(cls.folder / "klein 小 😀.png")
        noise = random_image(64, 48, 9)
        Image.fromarray(noise).save(cls.folder / "rausch a 😀.png")
        noise[10:30, 20:50] = random_image(30, 20, 10)
        Image.fromarray(noise).save(cls.folder / "rausch b.png")
        Image.fromarray(random_image(32, 24, 7, 3)).save(cls.folder / "photo 1.jpg", quality=90)
        Image.fromarray(random_image(32, 24, 8, 3)).save(cls.folder / "photo 2.jpg", quality=90)
        names = [("szene geändert 😀.png", "szene 小.png"), ("edge a.png", "edge b.png"),
                 ("blocks a.png", "blocks b.png"), ("groß é.png", "klein 小 😀.png"),
                 ("rausch a 😀.png", "rausch b.png"), ("photo 1.jpg", "photo 2.jpg")]
        cls.pairs = [(cls.folder / a, cls.folder / b) for a, b in names]


    @classmethod
    def png_pairs(cls, same_size=False):
        return [(a, b) for a, b in cls.pairs if a.suffix == ".png" and
                (not same_size or rgba(a).shape == rgba(b).shape)]


def setUpModule():
    Pairs.make()


def tearDownModule():
    if Pairs.folder is not None:
        shutil.rmtree(Pairs.folder)


class AgainstTheCommandLine(unittest.TestCase):
    def test_figures_and_difference_files_equal_the_command_lines(self):
        out = Pairs.folder / "out"
        out.mkdir(exist_ok=True)
        for options, arguments in OPTION_ROWS:
            for first, second in Pairs.pairs:
                with self.subTest(options=options, pair=first.name):
                    expected = run_cli(first, second, arguments, out / "cli.png")
                    result = duoglance.compare(first, second, output=out / "module.png",
                                               **options)
                    got = json.loads(result.json)
                    self.assertEqual(got.pop("output"), str(out / "module.png")
                                     if expected["output"] else None)
                    expected.pop("output")
                    self.assertEqual(got, expected)
                    if expected["changedPixels"] is not None:
                        self.assertEqual((out / "module.png").read_bytes(),
                                         (out / "cli.png").read_bytes())
                    self.check_fields(result, expected)

    def check_fields(self, result, values):
        """Each JSON key is a field of the result under its snake-case name, with its value."""
        for key, value in values.items():
            name = "".join("_" + c.lower() if c.isupper() else c for c in key)
            self.assertEqual(getattr(result, name), value, key)

    def test_difference_array_equals_the_png_difference_file(self):
        out = Pairs.folder / "pictures"
        out.mkdir(exist_ok=True)
        for options, arguments in OPTION_ROWS:
            for first, second in Pairs.pairs[:4]:
                with self.subTest(options=options, pair=first.name):
                    expected = run_cli(first, second, arguments, out / "cli.png")
                    result = duoglance.compare(first, second, difference=True, **options)
                    if expected["changedPixels"] is None:
                        self.assertIsNone(result.difference)
                        continue
                    self.assertEqual(result.difference.shape,
                                     (expected["height"], expected["width"], 4))
                    self.assertEqual(result.difference.dtype, numpy.uint8)
                    numpy.testing.assert_array_equal(result.difference, rgba(out / "cli.png"))


class ArraysAndPaths(unittest.TestCase):
    def test_arrays_give_the_figures_of_their_files(self):
        # Pillow's JPEG decoder is not the command line's: PNG pairs only.
        for first, second in Pairs.png_pairs():
            for options, _ in OPTION_ROWS[:5]:
                with self.subTest(pair=first.name, options=options):
                    from_files = duoglance.compare(first, second, difference=True, **options)
                    from_arrays = duoglance.compare(rgba(first), rgba(second), difference=True,
                                                    **options)
                    self.assertEqual(figures(from_arrays), figures(from_files))
                    self.assertIsNone(from_arrays.first)
                    numpy.testing.assert_array_equal(from_arrays.difference,
                                                     from_files.difference)

    def test_every_layout_of_the_same_pixels_gives_the_same_figures(self):
        first, second = (rgba(path) for path in Pairs.pairs[0])
        expected = figures(duoglance.compare(first, second, ssim=True))
        wide = numpy.zeros((first.shape[0], first.shape[1] * 2, 4), dtype=numpy.uint8)
        wide[:, ::2] = first
        flipped = numpy.ascontiguousarray(first[::-1])
        layouts = {
            "rgb, opaque": (first[..., :3].copy(), second[..., :3].copy()),
            "a view into wider rows": (wide[:, ::2], second),
            "fortran order": (numpy.asfortranarray(first), numpy.asfortranarray(second)),
            "rows upside down, as a view": (flipped[::-1], second),
            "rows of padded stride": (numpy.pad(first, ((0, 0), (0, 3), (0, 0)))[:, :-3],
                                      second),
        }
        for name, (a, b) in layouts.items():
            with self.subTest(layout=name):
                self.assertEqual(figures(duoglance.compare(a, b, ssim=True)), expected)

    def test_compares_on_threads_at_once_equal_one_alone(self):
        first, second = Pairs.pairs[0]
        expected = figures(duoglance.compare(first, second, ssim=True))
        got = []
        threads = [threading.Thread(target=lambda: got.append(
            figures(duoglance.compare(rgba(first), rgba(second), ssim=True)))) for _ in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(got, [expected] * 4)


class BadInput(unittest.TestCase):
    def test_each_bad_input_raises_its_kind(self):
        good = numpy.zeros((8, 8, 4), dtype=numpy.uint8)
        folder = Pairs.folder / "bad"
        folder.mkdir(exist_ok=True)
        (folder / "kein Bild.png").write_text("not a picture")
        (folder / "a folder.png").mkdir(exist_ok=True)
        sample, other = Pairs.pairs[0]
        rows = [
            ("a 2-d array", (numpy.zeros((8, 8), numpy.uint8), good), {}, duoglance.UsageError),
            ("two channels", (numpy.zeros((8, 8, 2), numpy.uint8), good), {},
             duoglance.UsageError),
            ("four dimensions", (good, good[..., None]), {}, duoglance.UsageError),
            ("no rows", (numpy.zeros((0, 8, 4), numpy.uint8), good), {}, duoglance.UsageError),
            ("2 GiB of pixels, broadcast",
             (good, numpy.broadcast_to(good[:1, :1], (32768, 16384, 4))), {},
             duoglance.UsageError),
            ("rows that overlap", (numpy.lib.stride_tricks.as_strided(good, (4, 8, 4), (16, 4, 1)),
                                   good), {}, duoglance.UsageError),
            ("float pixels", (good.astype(numpy.float32), good), {}, duoglance.UsageError),
            ("16-bit pixels", (good, good.astype(numpy.uint16)), {}, duoglance.UsageError),
            ("a list", (good.tolist(), good), {}, duoglance.UsageError),
            ("a path and an array", (str(sample), good), {}, duoglance.UsageError),
            ("threshold NaN", (good, good), {"threshold": math.nan}, duoglance.UsageError),
            ("fade infinite", (good, good), {"style": "highlight", "fade": math.inf},
             duoglance.UsageError),
            ("min_ssim NaN", (good, good), {"min_ssim": float("nan")}, duoglance.UsageError),
            ("threshold out of range", (good, good), {"threshold": 1.5}, duoglance.UsageError),
            ("a list as threshold", (good, good), {"threshold": [1]}, duoglance.UsageError),
            ("an unknown option", (good, good), {"colour": "red"}, duoglance.UsageError),
            ("json", (good, good), {"json": True}, duoglance.UsageError),
            ("a box outside", (good, good), {"ignore": (20, 20, 2, 2)}, duoglance.UsageError),
            ("a box of two numbers", (good, good), {"ignore": [(1, 2)]}, duoglance.UsageError),
            ("a box of None", (good, good), {"ignore": [None]}, duoglance.UsageError),
            ("a box of text", (good, good), {"ignore": "a,b,c,d"}, duoglance.UsageError),
            ("a NUL in a path", (f"{sample}\0.png", str(other)), {}, duoglance.UsageError),
            ("a NUL in a value", (sample, other), {"style": "mask\0"}, duoglance.UsageError),
            ("a NUL in the output", (sample, other), {"output": f"{folder}/d.png\0x"},
             duoglance.UsageError),
            ("a missing file", (folder / "fehlt 😀.png", sample), {}, duoglance.InputError),
            ("not a picture", (folder / "kein Bild.png", sample), {}, duoglance.InputError),
            ("a folder", (folder / "a folder.png", sample), {}, duoglance.InputError),
            ("output in a missing folder", (sample, other),
             {"output": folder / "fehlt" / "d.png"}, duoglance.OutputError),
            ("output onto a folder", (sample, other), {"output": folder / "a folder.png"},
             duoglance.OutputError),
            ("output onto an input", (sample, other), {"output": other}, duoglance.OutputError),
        ]
        before = other.read_bytes()
        for name, (first, second), options, kind in rows:
            with self.subTest(name):
                with self.assertRaises(kind) as caught:
                    duoglance.compare(first, second, **options)
                error = caught.exception
                self.assertIsInstance(error, duoglance.DuoglanceError)
                self.assertEqual((error.status, error.kind), (kind.status, kind.kind))
                self.assertTrue(error.text)
                self.assertEqual(str(error), f"{kind.kind}: {error.text}")
        self.assertEqual(other.read_bytes(), before)
        self.assertFalse((folder / "fehlt").exists())
        self.assertTrue((folder / "a folder.png").is_dir())

    def test_texts_are_the_command_lines(self):
        sample, _ = Pairs.pairs[0]
        missing = Pairs.folder / "fehlt 小.png"
        done = subprocess.run([CLI, "--threshold", "nan", str(missing), str(sample)],
                              capture_output=True, check=False)
        with self.assertRaises(duoglance.UsageError) as caught:
            duoglance.compare(missing, sample, threshold=math.nan)
        self.assertEqual(done.stderr.decode().splitlines()[0],
                         f"duoglance-cli: {caught.exception.text}")


class ReadmeExample(unittest.TestCase):
    def test_the_readmes_example_runs_and_prints_the_samples_figures(self):
        readme = (ROOT / "README.md").read_text(encoding="utf-8")
        section = readme[readme.index("## The Python module"):]
        example = section[section.index("```python\n") + 10:section.index("\n```\n")]
        folder = Pairs.folder / "example"
        folder.mkdir(exist_ok=True)
        shutil.copyfile(ROOT / "samples" / "scene.png", folder / "a.png")
        shutil.copyfile(ROOT / "samples" / "scene-edited.png", folder / "b.png")
        done = subprocess.run([sys.executable, "-c", example], cwd=folder, capture_output=True,
                              text=True, check=False)
        self.assertEqual(done.returncode, 0, done.stderr)
        expected = run_cli(folder / "a.png", folder / "b.png",
                           ["--threshold", "0.05", "--ssim", "--ignore", "0,0,40,20"],
                           folder / "cli.png")
        self.assertEqual(done.stdout.splitlines(), [
            f"{expected['similarity']}% similar, {expected['changedPixels']} pixels changed, "
            f"SSIM {expected['ssim']:.4f}, passed: {expected['passed']}",
            "(300, 400, 4)",
            "input failed to load missing.png - can't fopen"])


class SsimAgainstScikitImage(unittest.TestCase):
    """The module's SSIM against scripts/oracles/skimage_figures.py, as the command line's is
    checked by scripts/check-figures-oracles: within 1e-9, from files and from arrays."""

    def test_ssim_equals_scikit_images(self):
        oracle = ROOT / "scripts" / "oracles" / "skimage_figures.py"
        # Of one size (scikit-image does not resample) and PNG (Pillow decodes JPEG otherwise).
        for first, second in Pairs.png_pairs(same_size=True):
            with self.subTest(pair=first.name):
                done = subprocess.run([sys.executable, str(oracle), str(first), str(second)],
                                      capture_output=True, check=True, text=True)
                theirs = float(done.stdout.split("\t")[0])
                for a, b in ((first, second), (rgba(first), rgba(second))):
                    ours = duoglance.compare(a, b, ssim=True).ssim
                    # Smaller than the window: no SSIM (null) here, NaN there.
                    if ours is None:
                        self.assertTrue(math.isnan(theirs), theirs)
                    else:
                        self.assertLessEqual(abs(ours - theirs), 1e-9, (ours, theirs))


def main():
    arguments = sys.argv[3:]
    if "SsimAgainstScikitImage" in arguments:
        if importlib.util.find_spec("skimage") is None:
            print("skipped: scikit-image is not installed (python3-skimage, scripts/install-deps)")
            sys.exit(77)
    unittest.main(argv=[sys.argv[0], *arguments], verbosity=1)


if __name__ == "__main__":
    main()
