// The table of the null backend: every operation keeps what it was given in the control (or in
// the backend's state); those a test follows (making and showing controls, texts, bitmaps and
// views, drops, a frame's size, the system's boxes and dialogs) also write one line to the
// record. Nothing is drawn and no event comes by itself.
#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "images/image_file.hpp"
#include "toolkit/null/null_control.hpp"
#include "toolkit/platform.hpp"

namespace duoglance::toolkit::null {

namespace {

using platform::Control;
using platform::ControlKind;
using platform::nameOf;

void record(const std::string& operation, const Control* control = nullptr) {
    state().calls.push_back(control != nullptr ? operation + " " + nameOf(control->kind)
                                               : operation);
}

// The null frames are never minimised, hence false. A control whose events are already cleared
// hears nothing.
void reportSized(Control& control) {
    reportTo(&control, [](platform::ControlEvents& events) { events.sized(false); });
}

// The sink stays in the shared state, where reportTo finds it; until it is set, an exception that
// escapes an event is dropped.
void initialise(int& /*argc*/, char** /*argv*/, platform::ErrorSink escaped) {
    state().escaped = escaped;
    record("initialise");
}

void terminate() noexcept {
    state().escaped = nullptr;
}

int runMessageLoop() {
    record("runMessageLoop");
    return 0;  // no frame to wait for: the loop ends at once
}

void routeStartupFailures(platform::StartupFailureSink /*report*/) {
    record("routeStartupFailures");
}

void restoreMessageHandling() {
    record("restoreMessageHandling");
}

void setDesktopEntry(const std::string& id) {
    record("setDesktopEntry " + id);
}

void fitToText(Control& control) {
    // Characters, not bytes, of the UTF-8 text.
    const auto characters = std::count_if(control.text.begin(), control.text.end(), [](char c) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 for
        // them and they are skipped. "Zoë" is 4 bytes but 3 characters, thus 21 pixels wide.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    control.rectangle.width = static_cast<int>(characters) * kCharWidth;
    control.rectangle.height = kTextHeight;
}

// The caller owns the returned control and gives it back through destroyControl. A panel or status
// bar needs a parent that is not null, as it is entered there.
Control* createControl(ControlKind kind, platform::ControlEvents& events, Control* parent,
                       const std::string& text, Style style) {
    auto control = std::make_unique<Control>(kind, events, parent);
    record("createControl", control.get());
    control->text = text;
    // A frame starts hidden whatever its style says; other kinds start shown unless styled hidden.
    control->shown = kind != ControlKind::frame && !style.has(0, styles::hidden);
    if (kind == ControlKind::panel) {
        parent->panel = control.get();
    } else if (kind == ControlKind::statusBar) {
        parent->statusBar = control.get();
    } else if (kind == ControlKind::staticText || kind == ControlKind::hyperlink) {
        fitToText(*control);
    }
    // Runs after the parent knows the new control. A status bar added to a frame with a panel
    // takes 22 pixels of its height, and the panel hears of it. A panel added to a frame that
    // already has a size gets its sized event before this function returns.
    if (kind == ControlKind::panel || kind == ControlKind::statusBar) {
        layoutFrame(*parent);
    }
    return control.release();
}

void destroyControl(Control* control) noexcept {
    control->events = nullptr;
    // Unlinks the control so that a later layoutFrame does not reach a deleted one. The parent is
    // read here, so children must be destroyed before their parent.
    if (Control* frame = control->parent; frame != nullptr) {
        if (frame->panel == control) {
            frame->panel = nullptr;
        }
        if (frame->statusBar == control) {
            frame->statusBar = nullptr;
        }
    }
    delete control;
}

void setVisible(Control& control, bool visible) {
    record(visible ? "show" : "hide", &control);
    // Worked out before shown is overwritten: showing a frame that is already shown reports
    // nothing.
    const bool appearing = visible && !control.shown;
    control.shown = visible;
    if (appearing && control.kind == ControlKind::frame && control.panel != nullptr) {
        // As on the real systems, a frame that appears lays its panel out.
        reportSized(*control.panel);
    }
}

// A control counts as visible only when it and every ancestor are shown, so a control in a hidden
// frame is not.
bool isVisible(Control& control) {
    for (const Control* at = &control; at != nullptr; at = at->parent) {
        if (!at->shown) {
            return false;
        }
    }
    return true;
}

Rect rectangle(Control& control) {
    return control.rectangle;
}

// A move alone reports nothing. The new rectangle is stored before the report, so a size handler
// that asks for the size reads the new one.
void setRectangle(Control& control, const Rect& rectangle) {
    const bool resized = rectangle.size() != control.rectangle.size();
    control.rectangle = rectangle;
    if (resized) {
        reportSized(control);
    }
}

void setText(Control& control, const std::string& text) {
    record("setText", &control);
    control.text = text;
}

std::string text(Control& control) {
    return control.text;
}

void setFont(Control& control, const platform::Font& font) {
    control.font = std::make_shared<const platform::Font>(font);
}

// Never null: a control without a font of its own answers with a default one.
std::shared_ptr<const platform::Font> fontOf(Control& control) {
    return control.font != nullptr ? control.font : std::make_shared<const platform::Font>();
}

void setTextColour(Control& control, Colour colour) {
    control.textColour = colour;
}

void setMargins(Control& textBox, int left, int right) {
    textBox.leftMargin = left;
    textBox.rightMargin = right;
}

// Copies the small record, not the pixels, which both copies go on sharing. Null stays null and so
// clears the picture.
std::shared_ptr<const platform::Bitmap> shared(const platform::Bitmap* bitmap) {
    return bitmap != nullptr ? std::make_shared<const platform::Bitmap>(*bitmap) : nullptr;
}

void setBitmap(Control& picture, const platform::Bitmap* bitmap) {
    record("setBitmap", &picture);
    picture.bitmap = shared(bitmap);
}

// The view is separate from the bitmap of setBitmap, which stays as it was. Even with a null
// bitmap the picture counts as viewing.
void setView(Control& picture, const platform::Bitmap* bitmap, const Placement& placement) {
    record("setView", &picture);
    picture.viewing = true;
    picture.viewBitmap = shared(bitmap);
    picture.placement = placement;
}

// The placement is left in place; only viewing tells whether it still applies.
void clearView(Control& picture) {
    record("clearView", &picture);
    picture.viewing = false;
    picture.viewBitmap.reset();
}

// Parts here count from 1, with part 1 at index 0; the first part of the bar is the control's own
// text. The list only grows: setting part 3 on a new bar makes three entries, the first two empty.
void setPartText(Control& statusBar, int part, const std::string& text) {
    if (statusBar.moreParts.size() < static_cast<std::size_t>(part)) {
        statusBar.moreParts.resize(static_cast<std::size_t>(part));
    }
    statusBar.moreParts[static_cast<std::size_t>(part) - 1] = text;
}

std::string partText(Control& statusBar, int part) {
    if (part < 1 || static_cast<std::size_t>(part) > statusBar.moreParts.size()) {
        return {};
    }
    return statusBar.moreParts[static_cast<std::size_t>(part) - 1];
}

void setToolTip(Control& control, const std::string& text) {
    control.toolTip = text;
}

std::string toolTip(Control& control) {
    return control.toolTip;
}

// Only the address is kept, so the drop target must live as long as drops can reach the control.
void enableDrops(Control& control, platform::DropEvents& events) {
    record("enableDrops", &control);
    control.drops = &events;
}

// A question, as the screen's size is: not recorded.
double pixelRatio(Control& /*control*/) {
    return state().pixelRatio;
}

void setIcon(Control& frame, const platform::Icon& /*icon*/) {
    record("setIcon", &frame);
}

// Changes the size only, so the top-left corner stays; the panel then hears of its new size from
// layoutFrame.
void setOuterSize(Control& frame, Size size) {
    record("setOuterSize", &frame);
    frame.rectangle.width = size.width;
    frame.rectangle.height = size.height;
    layoutFrame(frame);
}

Size outerSize(Control& frame) {
    return frame.rectangle.size();
}

// The reverse of clientSizeOf. With a status bar, 400 x 300 becomes 400 + 8 = 408 by 300 + 24 + 4
// + 22 = 350. It goes through setOuterSize and is recorded under that name.
void setClientSize(Control& frame, Size size) {
    const int bar = frame.statusBar != nullptr ? kStatusHeight : 0;
    setOuterSize(frame, {size.width + 2 * kBorder, size.height + kCaption + kBorder + bar});
}

Size clientSize(Control& frame) {
    return clientSizeOf(frame);
}

// A frame of 408 x 350 on the 1920 x 1080 screen lands at 756, 365. One larger than the screen
// gets a negative corner.
void centre(Control& frame) {
    record("centre", &frame);
    frame.rectangle.left = (state().screen.width - frame.rectangle.width) / 2;
    frame.rectangle.top = (state().screen.height - frame.rectangle.height) / 2;
}

std::shared_ptr<const platform::Font> makeFont(double pointSize, int weight, bool underline) {
    return std::make_shared<const platform::Font>(platform::Font{pointSize, weight, underline});
}

// Only the header is read: the size is all a null bitmap holds of a file.
std::shared_ptr<const platform::Bitmap> readBitmap(const std::string& path, std::string& why) {
    record("readBitmap");
    // Opened once just to tell a file that cannot be read from one that is no known image; why
    // differs for the two.
    if (!std::ifstream(path, std::ios::binary)) {
        why = "cannot open: " + path;
        return nullptr;
    }
    const std::optional<ImageHeader> header = readImageHeader(path);
    if (!header) {
        why = "cannot decode: " + path;
        return nullptr;
    }
    return std::make_shared<const platform::Bitmap>(
        platform::Bitmap{{header->width, header->height}, nullptr});
}

Size bitmapSize(const platform::Bitmap& bitmap) {
    return bitmap.size;
}

// Keeps a share of the caller's pixels instead of copying them. Null is the answer a test asks for
// with refuseBitmaps.
std::shared_ptr<const platform::Bitmap> bitmapOfPixels(
    Size size, const std::shared_ptr<const std::uint8_t>& rgba) {
    record("bitmapOfPixels");
    if (state().refuseBitmaps) {
        return nullptr;
    }
    return std::make_shared<const platform::Bitmap>(platform::Bitmap{size, rgba});
}

std::shared_ptr<const platform::Icon> loadProgramIcon() {
    return std::make_shared<const platform::Icon>();
}

Size primaryScreenSize() {
    return state().screen;
}

void openLink(const std::string& target) {
    state().openedLinks.push_back(target);
}

void showErrorBox(Control* owner, const std::string& caption, const std::string& text) {
    record("showErrorBox", owner);
    state().errorBoxes.push_back(caption + ": " + text);
}

void copyText(const std::string& text) {
    state().clipboard = text;
}

std::vector<std::string> chooseFiles(Control* owner, const std::string& /*caption*/,
                                     const std::string& /*filterName*/,
                                     const std::string& /*patterns*/) {
    record("chooseFiles", owner);
    std::vector<std::string> chosen;
    // Takes the prepared answer away, so it serves one dialog; the next returns an empty list,
    // which is a cancel.
    chosen.swap(state().chosenFiles);
    return chosen;
}

constexpr platform::Operations kOperations DUOGLANCE_PLATFORM_TABLE();

}  // namespace

// Made on the first call, so the table and the playback can use it in any order.
State& state() {
    static State shared;
    return shared;
}

// Clamped at zero for frames smaller than their own borders: a height of 40 with a status bar
// would give 40 - 24 - 4 - 22 = -10.
Size clientSizeOf(const platform::Control& frame) {
    const int bar = frame.statusBar != nullptr ? kStatusHeight : 0;
    return {std::max(0, frame.rectangle.width - 2 * kBorder),
            std::max(0, frame.rectangle.height - kCaption - kBorder - bar)};
}

// The status bar is placed first, because setRectangle may run the panel's size handler, which
// then finds the bar where it belongs. The bar itself gets no sized event.
void layoutFrame(platform::Control& frame) {
    const Size client = clientSizeOf(frame);
    if (frame.statusBar != nullptr) {
        frame.statusBar->rectangle = {0, client.height, client.width, kStatusHeight};
    }
    if (frame.panel != nullptr) {
        setRectangle(*frame.panel, {0, 0, client.width, client.height});
    }
}

}  // namespace duoglance::toolkit::null

namespace duoglance::toolkit::platform {

const Operations& operations() {
    return null::kOperations;
}

}  // namespace duoglance::toolkit::platform
