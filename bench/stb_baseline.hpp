// What stb alone needs for a pair on one thread: decoding both files, a plain difference loop and
// encoding the difference JPEG at quality 95. The yardstick of the whole-run benchmarks; its
// first step alone, both files decoded by stb on one thread, is the decode floor the window's
// drop is held to.
#pragma once

#include <string>

namespace duoglance::bench {

// Returns false when a file does not decode or the JPEG is not written.
bool runStbAlone(const std::string& first, const std::string& second, const std::string& output);

// Both files decoded to RGBA by stb, one after the other, and freed. False when one does not
// decode.
bool decodeWithStb(const std::string& first, const std::string& second);

}  // namespace duoglance::bench
