// Looking at a shown result: the first image, the second (as compared), the difference file's
// picture or its highlight, zoomed and panned, with the pixel under the pointer read out.
//
// The viewer holds the run's images from keep until release and draws through the picture
// control's view; the difference file's own picture, fitted, is drawn exactly as the drop shows
// it (the control's view cleared). Zoom and position belong to the viewer, not to a view, so
// that switching shows the same spot of each picture. The status bar's parts after the first
// say which view is shown (kViewPart), the run's changed pixels (kFiguresPart) and the pixel
// under the pointer (kPixelPart), and the bar's tool tip holds them whole with all the figures;
// the first part, the summary line, is never touched here.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "front/result_view.hpp"
#include "toolkit/bitmap.hpp"
#include "toolkit/input.hpp"
#include "window/view_geometry.hpp"

namespace duoglance {

namespace toolkit {
class Picture;
class StatusBar;
}  // namespace toolkit

inline constexpr int kViewPart = 1;
inline constexpr int kFiguresPart = 2;
inline constexpr int kPixelPart = 3;

enum class ViewKind {
    first,       // key 1
    second,      // key 2
    difference,  // key 3, the view a drop opens
};

class PictureViewer {
public:
    // picture and bar must outlive the viewer.
    PictureViewer(toolkit::Picture& picture, toolkit::StatusBar& bar);
    ~PictureViewer();
    PictureViewer(const PictureViewer&) = delete;
    PictureViewer& operator=(const PictureViewer&) = delete;

    // After a shown result: holds the run's images, shows the difference fitted.
    void keep(RunImages images);
    // Lets go of everything keep held; the control shows its own picture as a drop left it.
    void release();
    bool holdsImages() const { return images_.first != nullptr; }
    // The summary line has changed: the figures, which belong to the summary of the run they
    // came from, go from the bar until the next keep.
    void statusLineChanged();

    // The viewer's keys (1, 2, 3, Space, H, +, -, 0, F, without Ctrl) while it holds images:
    // true when taken.
    bool key(const toolkit::KeyEvent& event);
    void pointer(const toolkit::PointerEvent& event);
    // The picture control has a new size or pixel ratio; byUser when the user resized the
    // window, not the result view. From the user's first resize or viewer key on, fitted views are
    // letterboxed.
    void controlResized(bool byUser);

    ViewKind view() const { return view_; }
    // The view on screen: view(), or the other image while Space is held.
    ViewKind shownView() const;
    bool highlighted() const { return highlight_; }
    const ViewGeometry& geometry() const { return geometry_; }

    // The texts of the status bar's parts, as shown. The figures' part keeps only the changed
    // pixels (figuresPartText), so that the part fits beside the summary line of a window
    // sized to a small picture; the whole figures (figuresText) are in the bar's tool tip,
    // one line after the view's, followed by the pixel readout while there is one.
    std::string viewText() const;
    std::string figuresText() const;
    std::string figuresPartText() const;
    std::string pixelText(std::optional<ImagePixel> pixel) const;

private:
    void redraw();
    void showPixelUnderPointer();
    // The bar's tool tip: the whole text of each part after the first that holds one.
    void showToolTip();
    // Each figure's text, the changed pixels first.
    std::vector<std::string> figureTexts() const;
    toolkit::Bitmap bitmapOf(ViewKind kind);

    toolkit::Picture& picture_;
    toolkit::StatusBar& bar_;
    RunImages images_;
    std::shared_ptr<const Image> highlightImage_;
    toolkit::Bitmap firstBitmap_;
    toolkit::Bitmap secondBitmap_;
    toolkit::Bitmap highlightBitmap_;
    ViewKind view_ = ViewKind::difference;
    bool highlight_ = false;
    bool blink_ = false;
    ViewGeometry geometry_;
    std::optional<toolkit::Point> pointer_;
    std::optional<toolkit::Point> dragFrom_;
    bool partsMade_ = false;
    bool figuresShown_ = false;  // the figures' part holds this run's figures
    std::string shownPixel_;     // the pixel readout's part as shown
};

}  // namespace duoglance
