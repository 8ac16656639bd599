// The result view: after a comparison, the window is sized for the difference picture and shows
// it, read back from the JPEG that was just written.
//
// Pictures of 100 pixels or less in either direction change nothing. Larger ones set the client
// area (not counting the status bar) to the picture plus 5 pixels, or to the screen less
// 5 pixels when the picture is wider or higher than the screen; the window keeps its top-left
// corner. The first picture shown replaces the help text for good.
//
// After a shown result the window may keep the run's two images to look at (keepRunImages) until
// the next result replaces them, whatever drops fail in between. The next pair's memory check
// counts them as used: a pair that does not fit beside them has them let go (releaseRunImages)
// and is checked again, so that they never stand in the way of a pair that fits without them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/figures.hpp"
#include "images/image.hpp"

namespace duoglance {

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// What a shown run leaves for the window to look at.
struct RunImages {
    std::shared_ptr<const Image> first;
    std::shared_ptr<const Image> second;  // resampled to the first one's size when they differed
    bool resized = false;                 // it was
    DifferenceFigures figures;            // at MeasureOptions' defaults
    std::string firstPath;
    std::string secondPath;
};

// What the result view needs of the main window.
class ResultWindow {
public:
    virtual ~ResultWindow() = default;
    // The primary screen's size in pixels, as it is now.
    virtual ScreenSize screenSize() const = 0;
    // The client area, not counting the status bar; the top-left corner stays where it is.
    virtual void setClientSize(int width, int height) = 0;
    // Reads the image file into the picture control, replacing its picture. Throws when the
    // file cannot be decoded; the file is not kept open.
    virtual void setPictureFromFile(const std::string& path) = 0;
    virtual void showPicture() = 0;
    virtual void hideHelpText() = 0;
    // After a shown result: the run's images and figures, to view until releaseRunImages. A
    // window that shows only the difference file keeps nothing.
    virtual void keepRunImages(RunImages&& /*images*/) {}
    // Lets go of what keepRunImages kept: for a pair that needs its memory, or after a result
    // that is not shown.
    virtual void releaseRunImages() {}
    virtual bool holdsRunImages() const { return false; }
    // The help area names the file (its name alone) that waits for the second of its pair, or
    // shows its usual text again for none.
    virtual void showWaitingFirst(const std::optional<std::string>& /*fileName*/) {}
};

inline constexpr int kShowThreshold = 100;  // pixels; a picture must exceed it both ways
inline constexpr int kResultMargin = 5;     // pixels added to the picture or taken off the screen

// True when showResult shows a picture of this size: larger than kShowThreshold both ways.
bool isShownSize(std::int32_t width, std::int32_t height) noexcept;

void showResult(ResultWindow& window, std::int32_t width, std::int32_t height,
                const std::string& outputPath);

}  // namespace duoglance
