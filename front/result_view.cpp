#include "front/result_view.hpp"

namespace duoglance {

bool isShownSize(std::int32_t width, std::int32_t height) noexcept {
    return width > kShowThreshold && height > kShowThreshold;
}

void showResult(ResultWindow& window, std::int32_t width, std::int32_t height,
                const std::string& outputPath) {
    if (!isShownSize(width, height)) {
        return;
    }
    const ScreenSize screen = window.screenSize();
    // A picture exactly as large as the screen still gets the margin on top of it.
    const bool tooLarge = screen.width < width || screen.height < height;
    if (tooLarge) {
        window.setClientSize(screen.width - kResultMargin, screen.height - kResultMargin);
    } else {
        window.setClientSize(width + kResultMargin, height + kResultMargin);
    }
    window.setPictureFromFile(outputPath);
    window.showPicture();
    window.hideHelpText();
}

}  // namespace duoglance
