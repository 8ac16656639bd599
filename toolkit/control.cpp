#include "toolkit/control.hpp"

#include <algorithm>

#include "toolkit/drop_target.hpp"
#include "toolkit/font.hpp"
#include "toolkit/platform.hpp"
#include "toolkit/toolkit_errors.hpp"

namespace duoglance::toolkit {

namespace {

using platform::ControlKind;

// A frame stands alone, a panel and a status bar belong to a frame, every other control to a
// parent: the backends place each child in its parent's native control.
void checkParent(ControlKind kind, const Control* parent, ControlKind parentKind) {
    if (kind == ControlKind::panel || kind == ControlKind::statusBar) {
        if (parent == nullptr || parentKind != ControlKind::frame) {
            throw wWindowError("wWindow creation failed: a panel or status bar needs a frame");
        }
    } else if (kind != ControlKind::frame && parent == nullptr) {
        throw wWindowError("wWindow creation failed: a child control needs a parent");
    }
}

}  // namespace

Control::Control(Control* parent) : parent_(parent) {
    if (parent_ != nullptr) {
        // The list holds bare pointers that the parent deletes, so a child still listed then must
        // have come from new.
        parent_->children_.push_back(this);
    }
}

Control::~Control() {
    // Children go first, while this control's native one still holds theirs; each leaves
    // children_ as it goes.
    while (!children_.empty()) {
        delete children_.back();
    }
    // native_ is still null when createControl threw; this destructor then has only the parent's
    // list to tidy.
    if (native_ != nullptr) {
        platform::operations().destroyControl(native_);
    }
    if (parent_ != nullptr) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void Control::create(platform::ControlKind kind, const std::string& text, Style style) {
    checkParent(kind, parent_, parent_ != nullptr ? parent_->kind_ : ControlKind::frame);
    kind_ = kind;
    platform::ControlEvents& events = *this;
    native_ = platform::operations().createControl(
        kind, events, parent_ != nullptr ? parent_->native_ : nullptr, text, style);
}

void Control::show() {
    platform::operations().setVisible(*native_, true);
}

void Control::hide() {
    platform::operations().setVisible(*native_, false);
}

bool Control::isVisible() const {
    return platform::operations().isVisible(*native_);
}

Rect Control::rectangle() const {
    return platform::operations().rectangle(*native_);
}

double Control::pixelRatio() const {
    return platform::operations().pixelRatio(*native_);
}

void Control::setRectangle(const Rect& rectangle) {
    platform::operations().setRectangle(*native_, rectangle);
}

void Control::setFont(const Font& font) {
    if (font.native() != nullptr) {
        platform::operations().setFont(*native_, *font.native());
    }
}

}  // namespace duoglance::toolkit
