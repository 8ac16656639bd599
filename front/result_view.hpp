// The result view: after a comparison, the window is sized for the difference picture and shows
// it, read back from the JPEG that was just written.
//
// Pictures of 100 pixels or less in either direction change nothing. Larger ones set the client
// area (not counting the status bar) to the picture plus 5 pixels, or to the screen less
// 5 pixels when the picture is wider or higher than the screen; the window keeps its top-left
// corner. The first picture shown replaces the help text for good.
#pragma once

#include <cstdint>
#include <string>

namespace duoglance {

struct ScreenSize {
    int width = 0;
    int height = 0;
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
};

inline constexpr int kShowThreshold = 100;  // pixels; a picture must exceed it both ways
inline constexpr int kResultMargin = 5;     // pixels added to the picture or taken off the screen

void showResult(ResultWindow& window, std::int32_t width, std::int32_t height,
                const std::string& outputPath);

}  // namespace duoglance
