/*
 * Creates the native panel and passes size changes on to the handler, dropping those reported
 * while minimised.
 */
#include "toolkit/panel.hpp"

#include "toolkit/error_box.hpp"
#include "toolkit/frame.hpp"
#include "toolkit/platform.hpp"

namespace duoglance::toolkit {

Panel::Panel(Frame* frame) : Control(frame) {
    create(platform::ControlKind::panel, {}, {});
}

void Panel::sized(bool minimised) {
    if (sizeHandler_ && !minimised) {
        guarded(this, sizeHandler_);
    }
}

}  // namespace duoglance::toolkit
