/*
 * Checks size and weight, then wraps the platform's new font in a Font.
 */
#include "toolkit/font.hpp"

#include "toolkit/platform.hpp"
#include "toolkit/toolkit_errors.hpp"

namespace duoglance::toolkit {

Font makeFont(double pointSize, int weight, bool underline) {
    // The negated comparison also refuses NaN, which pointSize <= 0.0 would let through.
    if (!(pointSize > 0.0) || weight < 1 || weight > 1000) {
        throw wFontError("wFont creation failed");
    }
    return Font(platform::operations().makeFont(pointSize, weight, underline));
}

}  // namespace duoglance::toolkit
