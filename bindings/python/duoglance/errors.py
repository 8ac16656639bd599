"""The exceptions: one class per status of the C API, under DuoglanceError.

Each carries the status's number (status), its name (kind: "usage", "input", ...) as
duoglance_status_name gives it, and the library's text (text), the one duoglance-cli writes after
its name for the same failure.
"""


class DuoglanceError(Exception):
    """A failure of a compare; kind says which, text what."""

    status = None
    kind = None

    def __init__(self, text, status=None, kind=None):
        super().__init__(text)
        self.text = text
        if status is not None:
            self.status = status
        if kind is not None:
            self.kind = kind

    def __str__(self):
        return f"{self.kind}: {self.text}"


class UsageError(DuoglanceError, ValueError):
    """An argument refused: an option's name or value, an array's shape or type, a null."""

    status, kind = 1, "usage"


class InputError(DuoglanceError):
    """An input file that cannot be read or decoded, or is refused by its name."""

    status, kind = 2, "input"


class OutputError(DuoglanceError):
    """The difference file cannot be written, or would replace an input."""

    status, kind = 3, "output"


class OutOfMemoryError(DuoglanceError, MemoryError):
    """Memory ran out; nothing was written."""

    status, kind = 4, "out-of-memory"


class NoValueError(DuoglanceError):
    """The result has no such value."""

    status, kind = 5, "no-value"


class BufferTooSmallError(DuoglanceError):
    """A buffer smaller than the picture."""

    status, kind = 6, "buffer-too-small"


class InternalError(DuoglanceError):
    """A failure of the library itself."""

    status, kind = 7, "internal"


_BY_STATUS = {cls.status: cls for cls in (UsageError, InputError, OutputError, OutOfMemoryError,
                                          NoValueError, BufferTooSmallError, InternalError)}


def error_for(status, kind, text):
    """The exception of a status; a status this module does not know yet gives the base class."""
    cls = _BY_STATUS.get(status)
    if cls is None:
        return DuoglanceError(text, status, kind)
    return cls(text)
