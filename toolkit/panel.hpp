// A plain child window that fills the frame's client area and tells when its size changed.
#pragma once

#include <functional>

#include "toolkit/control.hpp"

namespace duoglance::toolkit {

class Frame;

class Panel : public Control {
public:
    // The frame's one panel, in the system's button-face colour.
    explicit Panel(Frame* frame);

    // handler runs after every change of the panel's size, not while the frame is minimised.
    // Its errors go to the error box.
    void onSize(std::function<void()> handler) { sizeHandler_ = std::move(handler); }

private:
    void sized(bool minimised) override;

    std::function<void()> sizeHandler_;
};

}  // namespace duoglance::toolkit
