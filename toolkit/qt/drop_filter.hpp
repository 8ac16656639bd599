// Drops for a widget: an event filter on the widget that really receives the drag events (a
// scrolling widget's viewport) that turns Qt's drag events into the neutral drop target's
// reports and answers Qt with the effect the drag-enter chose. It belongs to the widget.
#pragma once

#include <QObject>

#include "toolkit/platform_events.hpp"

class QWidget;

namespace duoglance::toolkit::qt {

class DropFilter final : public QObject {
public:
    // Makes control accept drops and report them to events.
    static void install(QWidget& control, platform::DropEvents& events);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DropFilter(QWidget& control, platform::DropEvents& events);

    platform::DropEvents& events_;
};

}  // namespace duoglance::toolkit::qt
