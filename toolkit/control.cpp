/*
 * Ties a tree of controls to the platform's native ones. The constructor enters a control in its
 * parent's list, create makes the native control under the parent's, and the other calls forward
 * to it through native_, so create must have succeeded before them. Destruction runs the other
 * way: children, native control, then the parent's list.
 */
#include "toolkit/control.hpp"

#include <algorithm>

#include "toolkit/drop_target.hpp"
#include "toolkit/font.hpp"
#include "toolkit/platform.hpp"

namespace duoglance::toolkit {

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

void Control::setRectangle(const Rect& rectangle) {
    platform::operations().setRectangle(*native_, rectangle);
}

void Control::setFont(const Font& font) {
    if (font.native() != nullptr) {
        platform::operations().setFont(*native_, *font.native());
    }
}

}  // namespace duoglance::toolkit
