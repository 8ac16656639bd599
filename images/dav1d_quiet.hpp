// dav1d, which decodes AVIF's AV1 for libavif, reports what it finds wrong in a damaged stream
// through a logger that writes to standard error, and libavif never gives it another. The
// programs' standard error holds their own lines only, so every dav1d opened here logs nowhere:
// on Linux through dav1d_open (dav1d_quiet_posix.cpp), on Windows by a dav1d built without its
// logging (scripts/build-windows-codecs). Private to images/.
#pragma once

namespace duoglance::detail {

// Called before libavif opens a decoder; keeps the quiet dav1d_open linked into the program.
void keepDav1dQuiet() noexcept;

}  // namespace duoglance::detail
