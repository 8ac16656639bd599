/*
 * Links a control's platform drag events to its handlers; the effect chosen on entry is kept and
 * decides whether the drop is delivered.
 */
#include "toolkit/drop_target.hpp"

#include "toolkit/control.hpp"
#include "toolkit/error_box.hpp"
#include "toolkit/platform.hpp"

namespace duoglance::toolkit {

DropTarget::~DropTarget() = default;

std::uint32_t DropTarget::dragEntered() {
    // Cleared so that an earlier drag's choice cannot carry over; a handler that throws after
    // setting it leaves its choice standing.
    effect_ = kDropNone;
    if (dragEnter_) {
        guarded(&control_, [this] { dragEnter_(effect_); });
    }
    return effect_;
}

void DropTarget::dropped(const std::vector<std::string>& paths) {
    // A refused drag drops nothing, whatever the platform delivers.
    if (drop_ && effect_ != kDropNone) {
        guarded(&control_, [&] { drop_(paths); });
    }
}

DropTarget* enableDropTarget(Control* control) {
    if (!control->dropTarget_) {
        // The constructor is private to this friend, so std::make_unique could not call it.
        control->dropTarget_.reset(new DropTarget(*control));
        platform::DropEvents& events = *control->dropTarget_;
        platform::operations().enableDrops(*control->native_, events);
    }
    return control->dropTarget_.get();
}

}  // namespace duoglance::toolkit
