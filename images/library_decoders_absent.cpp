// The stand-in for a build made without the WebP, TIFF and AVIF libraries: such files are known
// by their content and refused, with a text that says why, before anything is decoded.
#include "images/error.hpp"
#include "images/library_decoders.hpp"

namespace duoglance::detail {

std::optional<ImageHeader> readWebpHeader(std::FILE*) noexcept {
    return std::nullopt;
}
LibraryPixels decodeWebp(std::FILE*) {
    throw STBIException(kFormatNotBuilt);
}
std::optional<ImageHeader> readTiffHeader(std::FILE*) noexcept {
    return std::nullopt;
}
LibraryPixels decodeTiff(std::FILE*) {
    throw STBIException(kFormatNotBuilt);
}
std::optional<ImageHeader> readAvifHeader(std::FILE*) noexcept {
    return std::nullopt;
}
LibraryPixels decodeAvif(std::FILE*) {
    throw STBIException(kFormatNotBuilt);
}

}  // namespace duoglance::detail
