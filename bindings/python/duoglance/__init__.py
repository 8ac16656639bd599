"""Duoglance from Python: two images compared as duoglance-cli compares them.

    result = duoglance.compare("a.png", "b.png", threshold=0.05, difference=True)
    result.changed_pixels, result.passed, result.difference  # an H x W x 4 uint8 array

Images are two paths (str, bytes or os.PathLike) or two numpy arrays of H x W x 3 (RGB, opaque)
or H x W x 4 (RGBA) uint8. The options are the command line's long options with "_" for "-"
(ignore_antialiasing=True, style="highlight", ignore=[(10, 10, 40, 20)]), checked by the
command line's own code. A failure raises a DuoglanceError of its kind (duoglance.errors).
"""
import ctypes
import dataclasses
import json
import numbers
import os
import typing

import numpy

from . import _native
from .errors import (BufferTooSmallError, DuoglanceError, InputError, InternalError,
                     NoValueError, OutOfMemoryError, OutputError, UsageError)

__version__ = _native.lib.duoglance_version().decode("ascii")


@dataclasses.dataclass(frozen=True)
class Result:
    """The figures of duoglance-cli --json, each under its key in snake case (changedPixels is
    changed_pixels) with the JSON's value: None for null, and for a key the JSON leaves out
    (shifted_pixels without shift_tolerance); objects and lists as json.loads gives them."""

    first: typing.Optional[str]
    second: typing.Optional[str]
    output: typing.Optional[str]
    width: int
    height: int
    resized: bool
    method: typing.Optional[str]
    ratio: typing.Optional[float]
    similarity: typing.Optional[str]  # a text of three decimals, as in the JSON ("98.477")
    schema: int
    threshold: float
    changed_pixels: typing.Optional[int]
    changed_percent: typing.Optional[float]
    antialiased_pixels: typing.Optional[int]
    ignored_pixels: typing.Optional[int]
    max_difference: typing.Optional[dict]
    changed_bounds: typing.Optional[dict]
    regions: typing.Optional[list]
    region_count: typing.Optional[int]
    psnr: typing.Optional[float]
    ssim: typing.Optional[float]
    passed: bool
    failed: list
    resampled: typing.Optional[dict]
    inputs: list
    shifted_pixels: typing.Optional[int] = None
    # The JSON text itself, and the difference picture when asked for (difference=True): height
    # x width x 4 uint8, as a .png difference file holds it; None when none was made.
    json: str = dataclasses.field(default="", repr=False)
    difference: typing.Optional[numpy.ndarray] = dataclasses.field(default=None, repr=False,
                                                                   compare=False)


def _snake(key):
    return "".join("_" + c.lower() if c.isupper() else c for c in key)


_FIELDS = {field.name for field in dataclasses.fields(Result)} - {"json", "difference"}


def _result(text, difference):
    # A later library of the same API version may add figures: they stay in the JSON text.
    values = {_snake(key): value for key, value in json.loads(text).items()}
    fields = {name: value for name, value in values.items() if name in _FIELDS}
    return Result(**fields, json=text, difference=difference)


def _is_box(value):
    """Whether value is a box of whole numbers; their count is the library's to check."""
    return isinstance(value, (list, tuple)) and len(value) > 0 and all(
        isinstance(part, numbers.Integral) for part in value)


def _set_option(options, name, value):
    key = name.replace("_", "-").encode("utf-8")
    if isinstance(value, (bool, numpy.bool_)):
        _native.call(_native.lib.duoglance_options_set_flag, options, key, int(value))
    elif isinstance(value, (int, float, numpy.integer, numpy.floating)):
        _native.call(_native.lib.duoglance_options_set_number, options, key, float(value))
    elif isinstance(value, (str, bytes, os.PathLike)):
        _native.call(_native.lib.duoglance_options_set, options, key,
                     _c_text(value, f"--{name.replace('_', '-')}"))
    elif name == "ignore" and isinstance(value, (list, tuple)):
        for box in [value] if _is_box(value) else value:
            if not isinstance(box, str) and not _is_box(box):
                raise UsageError(f"--ignore: {box!r} is not a box (x, y, width, height)")
            _set_option(options, name, box if isinstance(box, str) else
                        ",".join(str(int(part)) for part in box))
    else:
        raise UsageError(f"--{name.replace('_', '-')}: {value!r} is not a value it takes")


def _options(settings, keep):
    handle = ctypes.c_void_p()
    _native.call(_native.lib.duoglance_options_new, ctypes.byref(handle))
    try:
        for name, value in settings.items():
            _set_option(handle, name, value)
        _native.call(_native.lib.duoglance_options_keep_difference, handle, int(keep))
    except BaseException:
        _native.lib.duoglance_options_free(handle)
        raise
    return handle


def _pixels(image, which):
    """The array as the C API's pixel buffer, and the array it points into (kept alive by the
    caller for the call). Rows may have any stride; a pixel's channels must be packed."""
    if not isinstance(image, numpy.ndarray):
        raise UsageError(f"{which}: a {type(image).__name__} is neither a path nor an array")
    if image.dtype != numpy.uint8:
        raise UsageError(f"{which}: the array's type is {image.dtype}, not uint8")
    if image.ndim != 3 or image.shape[2] not in (3, 4):
        raise UsageError(f"{which}: the array's shape is {image.shape}, not H x W x 3 or 4")
    height, width, channels = image.shape
    if height == 0 or width == 0:
        raise UsageError(f"{which}: the array's shape is {image.shape}, with no pixels")
    # The decoders' limit, checked before a copy that an array of zero strides (broadcast_to)
    # would make huge.
    if 4 * width * height >= 2**31:
        raise UsageError(f"{which}: {width} x {height} pixels take 2 GiB or more as RGBA")
    if image.strides[2] != 1 or image.strides[1] != channels or image.strides[0] < 0:
        image = numpy.ascontiguousarray(image)
    stride = image.strides[0] if height > 1 else width * channels
    size = (height - 1) * stride + width * channels
    buffer = _native.Pixels(image.ctypes.data, size, width, height, stride, channels)
    return buffer, image


def _difference(result):
    needed = ctypes.c_size_t()
    error = ctypes.c_void_p()
    status = _native.lib.duoglance_result_difference(result, None, 0, ctypes.byref(needed),
                                                     ctypes.byref(error))
    if status == NoValueError.status:
        _native.lib.duoglance_error_free(error)
        return None
    _native.check(status, error)
    picture = numpy.empty(needed.value, dtype=numpy.uint8)
    _native.call(_native.lib.duoglance_result_difference, result, picture.ctypes.data,
                 picture.size, None)
    return picture


def _c_text(value, what):
    """A path or text as the C API takes it. A NUL would end it early in C, and another file
    or value than the one given would be used: refused."""
    text = value.encode("utf-8") if isinstance(value, str) else os.fsencode(value)
    if b"\0" in text:
        raise UsageError(f"{what}: {value!r} holds a NUL character")
    return text


def _is_path(image):
    return isinstance(image, (str, bytes, os.PathLike))


def _run(options, first, second):
    result = ctypes.c_void_p()
    if _is_path(first) and _is_path(second):
        _native.call(_native.lib.duoglance_compare_files, options, _c_text(first, "first"),
                     _c_text(second, "second"), ctypes.byref(result))
    elif _is_path(first) or _is_path(second):
        raise UsageError("the two images must both be paths or both be arrays")
    else:
        # buffers holds the arrays that a and b point into (copies, where made) for the call.
        buffers = (_pixels(first, "first"), _pixels(second, "second"))
        (a, _), (b, _) = buffers
        _native.call(_native.lib.duoglance_compare_pixels, options, ctypes.byref(a),
                     ctypes.byref(b), ctypes.byref(result))
    return result


def compare(first, second, *, difference=False, **options):
    """Compares first with second (two paths or two arrays) with duoglance-cli's options and
    returns their Result; with difference=True its difference holds the picture as an array."""
    handle = _options(options, difference)
    result = None
    try:
        result = _run(handle, first, second)
        text = ctypes.c_char_p()
        _native.call(_native.lib.duoglance_result_json, result, ctypes.byref(text), None)
        values = text.value.decode("utf-8")
        picture = _difference(result) if difference else None
        if picture is not None:
            picture = picture.reshape(json.loads(values)["height"], -1, 4)
            # A .png difference file holds the colours alone, opaque, but for the mask style's
            # transparency; the library's picture keeps an alpha channel of its own beside them.
            if _c_text(options.get("style", ""), "--style") != b"mask":
                picture[..., 3] = 255
        return _result(values, picture)
    finally:
        _native.lib.duoglance_result_free(result)
        _native.lib.duoglance_options_free(handle)


__all__ = ["BufferTooSmallError", "DuoglanceError", "InputError", "InternalError",
           "NoValueError", "OutOfMemoryError", "OutputError", "Result", "UsageError", "compare"]
