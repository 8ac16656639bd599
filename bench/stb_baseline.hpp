// What stb alone needs for a pair on one thread: decoding both files, a plain difference loop and
// encoding the difference JPEG at quality 95. The yardstick of the whole-run benchmarks.
#pragma once

#include <string>

namespace duoglance::bench {

// Returns false when a file does not decode or the JPEG is not written.
bool runStbAlone(const std::string& first, const std::string& second, const std::string& output);

}  // namespace duoglance::bench
