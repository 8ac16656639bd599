/*
 * Hands text to the platform's operations, which do the clipboard work.
 */
#include "toolkit/clipboard.hpp"

#include "toolkit/platform.hpp"

namespace duoglance::toolkit {

void copyText(const std::string& text) {
    platform::operations().copyText(text);
}

}  // namespace duoglance::toolkit
