/*
 * Keeps the images of one run and shows them as the user asks. Keys, pointer events and resizes
 * change a small state (view_, highlight_, blink_, geometry_), and redraw works out the bitmap,
 * its placement and the status bar's view part from that state alone. keep starts a run and
 * release ends it; with no images held, the event handlers do nothing. The geometry functions
 * return a new ViewGeometry, so a change counts only once it is assigned to geometry_.
 */
#include "window/picture_viewer.hpp"

#include <cmath>
#include <utility>
#include <variant>

#include "engine/figures.hpp"
#include "engine/picture_style.hpp"
#include "front/figure_table.hpp"
#include "front/path_split.hpp"
#include "toolkit/picture.hpp"
#include "toolkit/status_bar.hpp"

namespace duoglance {

namespace {

std::string rgbaText(const Pixel& pixel) {
    return std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," +
           std::to_string(pixel[2]) + "," + std::to_string(pixel[3]);
}

toolkit::Placement placementOf(const ViewGeometry& view) {
    const ViewRect drawn = drawnRect(view);
    return {drawn.left, drawn.top, drawn.width, drawn.height, drawnSmooth(view)};
}

// A bitmap over an image's own pixels: the bitmap holds the image alive, nothing is copied.
toolkit::Bitmap bitmapOver(const std::shared_ptr<const Image>& image) {
    // This shared_ptr points at the bytes but shares the image's reference count, so the last
    // bitmap to go frees the Image as a whole.
    const std::shared_ptr<const std::uint8_t> bytes(image, image->bytes());
    return toolkit::bitmapOfPixels({image->width, image->height}, bytes);
}

}  // namespace

PictureViewer::PictureViewer(toolkit::Picture& picture, toolkit::StatusBar& bar)
    : picture_(picture), bar_(bar) {}

PictureViewer::~PictureViewer() = default;

// Releasing first puts view, highlight and blink back to their defaults, so each run opens on the
// plain difference. images.first must not be null, and the second image must have the first one's
// dimensions, as one geometry and one pixel index serve both.
void PictureViewer::keep(RunImages images) {
    release();
    images_ = std::move(images);
    const toolkit::Size control = picture_.size();
    geometry_ = withPixelRatio(
        fittedGeometry(images_.first->width, images_.first->height, control.width, control.height),
        picture_.pixelRatio());
    bar_.setPartText(kFiguresPart, figuresPartText());
    // Set before redraw, whose tool tip includes the figures only while this is true.
    figuresShown_ = true;
    shownPixel_.clear();
    bar_.setPartText(kPixelPart, "");
    // Stays set from the first run on. Until then release and statusLineChanged leave the extra
    // parts of the status bar untouched.
    partsMade_ = true;
    redraw();
}

void PictureViewer::release() {
    // Asked before images_ is emptied, since the control's view is cleared only if a run was held.
    const bool held = holdsImages();
    images_ = RunImages();
    highlightImage_.reset();
    firstBitmap_ = toolkit::Bitmap();
    secondBitmap_ = toolkit::Bitmap();
    highlightBitmap_ = toolkit::Bitmap();
    view_ = ViewKind::difference;
    highlight_ = false;
    blink_ = false;
    dragFrom_.reset();
    if (held) {
        picture_.clearView();
    }
    if (partsMade_) {
        for (const int part : {kViewPart, kFiguresPart, kPixelPart}) {
            bar_.setPartText(part, "");
        }
        bar_.setToolTip({});
    }
    figuresShown_ = false;
    shownPixel_.clear();
}

// The figures belong to the line they were shown with, so only they go; the view and pixel parts
// stay.
void PictureViewer::statusLineChanged() {
    figuresShown_ = false;
    if (partsMade_) {
        bar_.setPartText(kFiguresPart, "");
        showToolTip();
    }
}

// view_ itself is not changed by a blink, so letting go of Space returns to the view from before.
ViewKind PictureViewer::shownView() const {
    if (!blink_) {
        return view_;
    }
    // The other of the two images; from the difference, the first one it was made against.
    return view_ == ViewKind::first ? ViewKind::second : ViewKind::first;
}

// Returns true for a key it uses, its release included. Keys outside the list leave before
// geometry_ is touched, so a stray key cannot end the stretched view of the drop.
bool PictureViewer::key(const toolkit::KeyEvent& event) {
    if (!holdsImages() || event.control) {
        return false;
    }
    const char key = event.key;
    if (key != '1' && key != '2' && key != '3' && key != ' ' && key != 'H' && key != '+' &&
        key != '-' && key != '0' && key != 'F') {
        return false;
    }
    if (key == ' ') {
        geometry_ = letterboxed(geometry_);
        // A held Space repeats as presses and releases: only the first press and the last
        // release count.
        if (!event.repeated && blink_ != event.pressed) {
            // A press turns the blink on (false != true) and the release turns it off (true !=
            // false). A release whose press came before the images were kept finds false on both
            // sides and changes nothing.
            blink_ = event.pressed;
            redraw();
        }
        return true;
    }
    // The first view after a drop is the difference file stretched; any view the user asks
    // for keeps the aspect ratio.
    geometry_ = letterboxed(geometry_);
    if (!event.pressed) {
        return true;
    }
    // Zooming by key holds the middle of the control in place; dividing by 2.0 keeps the half
    // pixel, so a width of 401 gives 200.5.
    const ViewPoint centre{geometry_.controlWidth / 2.0, geometry_.controlHeight / 2.0};
    switch (key) {
        case '1':
            view_ = ViewKind::first;
            break;
        case '2':
            view_ = ViewKind::second;
            break;
        case '3':
            view_ = ViewKind::difference;
            break;
        case 'H':
            // H also leaves views 1 and 2 for the difference, even when it turns the highlight
            // off. Keys 1 and 2 do not reset the highlight, so 3 brings it back if it was on.
            highlight_ = !highlight_;
            view_ = ViewKind::difference;
            break;
        case '+':
            geometry_ = zoomedAt(geometry_, centre, kZoomStep);
            break;
        case '-':
            geometry_ = zoomedAt(geometry_, centre, 1.0 / kZoomStep);
            break;
        case '0':
            geometry_ = fitted(geometry_);
            break;
        case 'F':
            geometry_ = pixelForPixel(geometry_);
            break;
        default:
            break;
    }
    redraw();
    // After a zoom or fit another image pixel may lie under a pointer that has not moved.
    showPixelUnderPointer();
    return true;
}

void PictureViewer::pointer(const toolkit::PointerEvent& event) {
    if (!holdsImages()) {
        return;
    }
    using Kind = toolkit::PointerEvent::Kind;
    switch (event.kind) {
        case Kind::wheel:
            // Zooms about the centre of the pixel under the pointer, hence the added 0.5. The
            // steps are an exponent: 2 zooms by kZoomStep squared, -1 by its reciprocal.
            geometry_ = zoomedAt(
                geometry_,
                {static_cast<double>(event.at.x) + 0.5, static_cast<double>(event.at.y) + 0.5},
                std::pow(kZoomStep, event.wheelSteps));
            pointer_ = event.at;
            redraw();
            break;
        case Kind::pressed:
            dragFrom_ = event.at;
            pointer_ = event.at;
            break;
        case Kind::moved:
            // Each move pans by the distance since the last event, not since the press: from 100
            // to 104 and on to 110 pans by 4, then 6. A fitted picture does not pan.
            if (dragFrom_ && !geometry_.fitted) {
                geometry_ = panned(geometry_, event.at.x - dragFrom_->x, event.at.y - dragFrom_->y);
                redraw();
            }
            if (dragFrom_) {
                // Moves on even while the picture is fitted; otherwise a zoom in the middle of a
                // drag would make the next move jump by the whole distance covered so far.
                dragFrom_ = event.at;
            }
            pointer_ = event.at;
            break;
        case Kind::released:
            dragFrom_.reset();
            pointer_ = event.at;
            break;
        case Kind::left:
            // Blanks the pixel part. dragFrom_ stays, so a drag goes on if the pointer comes back
            // before the button is released.
            pointer_.reset();
            break;
    }
    showPixelUnderPointer();
}

void PictureViewer::controlResized(bool byUser) {
    if (!holdsImages()) {
        return;
    }
    const toolkit::Size control = picture_.size();
    // A window moved to a monitor of another scale keeps its view at the same device scale.
    const double ratio = picture_.pixelRatio();
    // Size events that change nothing for the picture end here, so they cannot letterbox the
    // drop's view, whatever byUser says.
    if (control.width == geometry_.controlWidth && control.height == geometry_.controlHeight &&
        ratio == geometry_.pixelRatio) {
        return;
    }
    if (ratio != geometry_.pixelRatio) {
        ViewGeometry moved = geometry_;
        // Keeps scale times ratio constant: scale 2.0 at ratio 1.0 becomes 1.0 at ratio 2.0. The
        // old ratio is needed for this, so it is replaced only afterwards.
        moved.scale = geometry_.scale * geometry_.pixelRatio / ratio;
        geometry_ = withPixelRatio(moved, ratio);
    }
    geometry_ = resizedControl(geometry_, control.width, control.height);
    // A resize by the program leaves the difference file stretched over the whole control.
    if (byUser) {
        geometry_ = letterboxed(geometry_);
    }
    redraw();
}

// To be called after every change of view, highlight, blink or geometry. The control draws its own
// bitmap in its own way only while all four conditions hold; once letterboxed, zoomed or
// highlighted, the difference needs a placement too.
void PictureViewer::redraw() {
    const ViewKind shown = shownView();
    if (shown == ViewKind::difference && !highlight_ && geometry_.fitted &&
        !geometry_.letterboxed) {
        picture_.clearView();  // the drop's own view, to the pixel
    } else {
        picture_.setView(bitmapOf(shown), placementOf(geometry_));
    }
    bar_.setPartText(kViewPart, viewText());
    showToolTip();
}

// Bitmaps are made when first shown and kept until release, which must clear them because they
// belong to one run's images. A null bitmap stands for the one the control already has.
toolkit::Bitmap PictureViewer::bitmapOf(ViewKind kind) {
    switch (kind) {
        case ViewKind::first:
            if (firstBitmap_.isNull()) {
                firstBitmap_ = bitmapOver(images_.first);
            }
            return firstBitmap_;
        case ViewKind::second:
            if (secondBitmap_.isNull()) {
                secondBitmap_ = bitmapOver(images_.second);
            }
            return secondBitmap_;
        case ViewKind::difference:
            break;
    }
    if (!highlight_) {
        return {};  // the control's own: the difference file as read back
    }
    if (highlightBitmap_.isNull()) {
        // Made on the first H of a run: classes at the figures' own tolerance, default style.
        const Image& first = *images_.first;
        const std::vector<PixelClass> classes =
            classifyPixels(images_.figures, MeasureOptions{}, first.width, first.height);
        // Kept in a member so that switching the highlight off and on again does not classify the
        // pixels anew.
        highlightImage_ =
            std::make_shared<const Image>(highlightPicture(first, classes, StyleOptions{}));
        highlightBitmap_ = bitmapOver(highlightImage_);
    }
    return highlightBitmap_;
}

void PictureViewer::showPixelUnderPointer() {
    std::optional<ImagePixel> pixel;
    if (pointer_) {
        // The pointer's pixel is taken at its centre: 10 becomes 10.5. With no pointer the
        // optional stays empty and the part is blanked.
        pixel = pixelAt(geometry_, {pointer_->x + 0.5, pointer_->y + 0.5});
    }
    shownPixel_ = pixelText(pixel);
    bar_.setPartText(kPixelPart, shownPixel_);
    showToolTip();
}

// Lists the view, all the figures and the pixel, each on its own line; the status bar part has
// room for the first figure only.
void PictureViewer::showToolTip() {
    if (!holdsImages()) {
        return;  // release cleared it
    }
    std::vector<std::string> lines{viewText()};
    if (figuresShown_) {
        lines.push_back(figuresText());
    }
    if (!shownPixel_.empty()) {
        lines.push_back(shownPixel_);
    }
    bar_.setToolTip(lines);
}

// Describes what is on screen, so during a blink it names the other image. Examples are "1 first:
// a.png, fitted" and, at a device scale of 1.5, "3 difference, 150%".
std::string PictureViewer::viewText() const {
    std::string text;
    switch (shownView()) {
        case ViewKind::first:
            text = "1 first: " + fileName(images_.firstPath);
            break;
        case ViewKind::second:
            text = "2 second: " + fileName(images_.secondPath) +
                   (images_.resized ? " (resampled)" : "");
            break;
        case ViewKind::difference:
            text = highlight_ ? "3 difference: highlight" : "3 difference";
            break;
    }
    if (geometry_.fitted) {
        return text + ", fitted";
    }
    return text + ", " + fixed(deviceScale(geometry_) * 100.0, 0) + "%";
}

// Goes through the figure table in its order and leaves out figures with no label for the window
// or no way to get a value.
std::vector<std::string> PictureViewer::figureTexts() const {
    std::vector<std::string> texts;
    for (const Figure& figure : kFigures) {
        const FigureWords& words = figure.window;
        if (words.label.empty() || (figure.value == nullptr && figure.summary == nullptr)) {
            continue;
        }
        // A figure with only a summary supplies its finished words, or nothing, and then it is
        // left out.
        if (figure.value == nullptr) {
            if (const auto summary = figure.summary(images_.figures)) {
                texts.push_back(std::string(words.label) + " " + *summary);
            }
            continue;
        }
        const FigureValue value = figure.value(0.0, &images_.figures);
        // A figure not measured, with no words for that, has nothing to say.
        if (std::holds_alternative<std::monostate>(value) && words.none.empty()) {
            continue;
        }
        std::string text = std::string(words.label) + " " + figureText(value, words);
        if (figure.shape == FigureShape::changedCount) {
            // The count is followed by its share in brackets, looked up by the name the count's
            // own table entry gives.
            const Figure& share = figureNamed(figure.share);
            text += " (" + figureText(share.value(0.0, &images_.figures), share.window) + ")";
        }
        // The changed pixels lead: they are what the part keeps when the rest goes to the tip.
        if (figure.shape == FigureShape::changedCount) {
            // Put in front wherever it stands in the table: after A and B, the list becomes count,
            // A, B. figuresPartText relies on this.
            texts.insert(texts.begin(), std::move(text));
        } else {
            texts.push_back(std::move(text));
        }
    }
    return texts;
}

std::string PictureViewer::figuresText() const {
    std::string text;
    for (const std::string& figure : figureTexts()) {
        if (!text.empty()) {
            text += ", ";
        }
        text += figure;
    }
    return text;
}

// Takes the first text, which is the changed count when there is one, otherwise the next figure
// that has something to say.
std::string PictureViewer::figuresPartText() const {
    const std::vector<std::string> texts = figureTexts();
    return texts.empty() ? std::string() : texts.front();
}

std::string PictureViewer::pixelText(std::optional<ImagePixel> pixel) const {
    if (!pixel || !holdsImages()) {
        return "";
    }
    // Pixels are stored row by row: in an image 100 wide, x 3, y 2 is index 2 * 100 + 3 = 203. The
    // same index reads both images, which holds only while they have equal widths and heights.
    const std::size_t index =
        static_cast<std::size_t>(pixel->y) * static_cast<std::size_t>(images_.first->width) +
        static_cast<std::size_t>(pixel->x);
    return "x " + std::to_string(pixel->x) + ", y " + std::to_string(pixel->y) +
           "  1: " + rgbaText(images_.first->data[index]) +
           "  2: " + rgbaText(images_.second->data[index]);
}

}  // namespace duoglance
