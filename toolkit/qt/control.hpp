// The Qt backend's control: one of our widgets, which reports its events to the neutral control
// that made it (through events, cleared before the widget is destroyed).
//
// Each kind of control is a Qt widget class of its own deriving from this one as well, named
// after what it is (FrameWindow, HyperlinkLabel...). Internal to the backend and its native.hpp.
#pragma once

#include <QFont>
#include <QWidget>

#include <string>

#include "toolkit/platform_events.hpp"

namespace duoglance::toolkit::platform {

struct Control {
    explicit Control(ControlEvents& owner) : events(&owner) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    virtual QWidget& widget() = 0;
    // The title, text or label the control shows, where it has one.
    virtual void setControlText(const std::string&) {}
    virtual std::string controlText() { return {}; }
    virtual void applyFont(const QFont& font) { widget().setFont(font); }

    ControlEvents* events;
};

}  // namespace duoglance::toolkit::platform
