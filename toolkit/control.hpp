// The base of every control: one of the platform's windows, held by the toolkit's neutral part.
//
// A control is made with its parent (none for a frame, the frame for a panel or a status bar,
// the panel for the others) and belongs to it: deleting a parent deletes its children first,
// and a child deleted on its own leaves its parent. A child is shown from the start unless its
// style has the hidden flag, and is seen only while its frame is. Making a control without the
// parent its kind needs, or one the window system refuses, throws wWindowError.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/geometry.hpp"
#include "toolkit/platform_events.hpp"
#include "toolkit/style.hpp"

namespace duoglance::toolkit {

class DropTarget;
class Font;

namespace platform {
struct Control;
enum class ControlKind;
}  // namespace platform

class Control : private platform::ControlEvents {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    void show();
    void hide();
    // Shown, and every parent shown too.
    bool isVisible() const;

    // A child's position within its parent's client area, and its size, in pixels.
    Rect rectangle() const;
    // Moves and sizes the control at once.
    void setRectangle(const Rect& rectangle);
    Size size() const { return rectangle().size(); }
    // Device pixels per toolkit pixel where the control is shown (see geometry.hpp).
    double pixelRatio() const;

    // The control draws its text in font from now on.
    void setFont(const Font& font);

    Control* parent() const noexcept { return parent_; }
    // The backend's own control; what it is only the backend knows (see toolkit/qt/native.hpp).
    platform::Control* native() const noexcept { return native_; }

protected:
    explicit Control(Control* parent);
    // Makes the platform's control, once its parent is checked; each derived constructor calls it
    // once, before anything else.
    void create(platform::ControlKind kind, const std::string& text, Style style);

private:
    friend DropTarget* enableDropTarget(Control* control);

    toolkit::Control& control() noexcept final { return *this; }

    Control* parent_;
    platform::ControlKind kind_{};
    std::vector<Control*> children_;
    platform::Control* native_ = nullptr;
    std::unique_ptr<DropTarget> dropTarget_;
};

}  // namespace duoglance::toolkit
