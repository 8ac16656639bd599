// A plain child window that fills the frame's client area and tells when its size changed.
#pragma once

#include <QWidget>

#include <functional>

namespace duoglance::toolkit {

class Frame;

class Panel : public QWidget {
public:
    explicit Panel(Frame* frame);

    // handler runs after every change of the panel's size, not while the frame is minimised.
    // Its errors go to the error box.
    void onSize(std::function<void()> handler);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<void()> sizeHandler_;
};

}  // namespace duoglance::toolkit
