"""libduoglance's C API (include/duoglance/duoglance.h) through ctypes.

The library is looked for, in this order: the file DUOGLANCE_LIBRARY names; the copy the wheel
carries beside this file; the installed libduoglance.so.1 (the Debian package libduoglance1),
found by the system's loader. ctypes releases the GIL during each call, so compares on several
threads run at the same time (the C API allows it on separate handles).
"""
import ctypes
import os
import pathlib

from .errors import DuoglanceError, error_for

# The major version this module is written against: the library's file name and symbol version.
API_VERSION = 1
LIBRARY_NAME = f"libduoglance.so.{API_VERSION}"


class Pixels(ctypes.Structure):
    _fields_ = [
        ("pixels", ctypes.c_void_p),
        ("size", ctypes.c_size_t),
        ("width", ctypes.c_uint32),
        ("height", ctypes.c_uint32),
        ("stride", ctypes.c_size_t),
        ("channels", ctypes.c_uint32),
    ]


_handle = ctypes.c_void_p
_out = ctypes.POINTER(ctypes.c_void_p)
_status = ctypes.c_int
# Each function: its result type and its parameter types, as the header declares them.
_SIGNATURES = {
    "duoglance_api_version": (ctypes.c_int, []),
    "duoglance_version": (ctypes.c_char_p, []),
    "duoglance_status_name": (ctypes.c_char_p, [_status]),
    "duoglance_error_status": (_status, [_handle]),
    "duoglance_error_text": (ctypes.c_char_p, [_handle]),
    "duoglance_error_free": (None, [_handle]),
    "duoglance_options_new": (_status, [_out, _out]),
    "duoglance_options_free": (None, [_handle]),
    "duoglance_options_set": (_status, [_handle, ctypes.c_char_p, ctypes.c_char_p, _out]),
    "duoglance_options_set_number": (_status, [_handle, ctypes.c_char_p, ctypes.c_double, _out]),
    "duoglance_options_set_flag": (_status, [_handle, ctypes.c_char_p, ctypes.c_int, _out]),
    "duoglance_options_keep_difference": (_status, [_handle, ctypes.c_int, _out]),
    "duoglance_compare_files": (_status, [_handle, ctypes.c_char_p, ctypes.c_char_p, _out, _out]),
    "duoglance_compare_pixels": (_status, [_handle, ctypes.POINTER(Pixels),
                                           ctypes.POINTER(Pixels), _out, _out]),
    "duoglance_result_free": (None, [_handle]),
    "duoglance_result_json": (_status, [_handle, ctypes.POINTER(ctypes.c_char_p),
                                        ctypes.POINTER(ctypes.c_size_t), _out]),
    "duoglance_result_difference": (_status, [_handle, ctypes.c_void_p, ctypes.c_size_t,
                                              ctypes.POINTER(ctypes.c_size_t), _out]),
}


def _candidates():
    named = os.environ.get("DUOGLANCE_LIBRARY")
    if named:
        return [named]
    carried = pathlib.Path(__file__).with_name(LIBRARY_NAME)
    return [str(carried)] if carried.exists() else [LIBRARY_NAME]


def _load():
    tried = []
    for path in _candidates():
        try:
            library = ctypes.CDLL(path)
        except OSError as failure:
            tried.append(str(failure))
            continue
        for name, (result, parameters) in _SIGNATURES.items():
            function = getattr(library, name)
            function.restype = result
            function.argtypes = parameters
        version = library.duoglance_api_version()
        if version < API_VERSION:
            raise ImportError(f"{path} has the C API version {version}, below {API_VERSION}")
        return library
    raise ImportError("libduoglance cannot be loaded (install libduoglance1, or set "
                      f"DUOGLANCE_LIBRARY to its path): {'; '.join(tried)}")


lib = _load()


def check(status, error):
    """Raises the error a failed call filled in, and frees it; does nothing on success."""
    if status == 0:
        return
    try:
        code = lib.duoglance_error_status(error) if error else status
        text = (lib.duoglance_error_text(error) or b"").decode("utf-8", "replace")
        kind = lib.duoglance_status_name(code).decode("ascii")
    finally:
        lib.duoglance_error_free(error)
    raise error_for(code, kind, text)


def call(function, *arguments):
    """Calls a C function whose last parameter is the error, and raises what it reports."""
    error = ctypes.c_void_p()
    status = function(*arguments, ctypes.byref(error))
    check(status, error)


def status_name(status):
    return lib.duoglance_status_name(status).decode("ascii")


__all__ = ["DuoglanceError", "Pixels", "call", "lib", "status_name"]
