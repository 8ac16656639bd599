// Drop targets: only controls enabled here accept a drop.
//
// The drag-enter handler chooses the effect, which then holds for the whole drag (every move
// and the drop itself); without a handler, or when it leaves the effect at kDropNone, the drag
// is refused, and its drop never reaches the drop handler. The drop handler receives the dropped
// local files in the drop's order as UTF-8 paths; a drop that carries no files gives an empty list.
// Errors of either handler go to the error box, owned by the control.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/platform_events.hpp"

namespace duoglance::toolkit {

class Control;

// The effects a drag-enter can ask for, with Windows' DROPEFFECT values.
inline constexpr std::uint32_t kDropNone = 0;
inline constexpr std::uint32_t kDropCopy = 1;
inline constexpr std::uint32_t kDropMove = 2;
inline constexpr std::uint32_t kDropLink = 4;

class DropTarget : private platform::DropEvents {
public:
    using DragEnterHandler = std::function<void(std::uint32_t& effect)>;
    using DropHandler = std::function<void(const std::vector<std::string>& paths)>;

    ~DropTarget();
    DropTarget(const DropTarget&) = delete;
    DropTarget& operator=(const DropTarget&) = delete;

    void onDragEnter(DragEnterHandler handler) { dragEnter_ = std::move(handler); }
    void onDrop(DropHandler handler) { drop_ = std::move(handler); }

    Control& control() const noexcept { return control_; }

private:
    friend DropTarget* enableDropTarget(Control* control);
    explicit DropTarget(Control& control) : control_(control) {}

    std::uint32_t dragEntered() override;
    std::uint32_t effect() const override { return effect_; }
    void dropped(const std::vector<std::string>& paths) override;

    Control& control_;
    std::uint32_t effect_ = kDropNone;
    DragEnterHandler dragEnter_;
    DropHandler drop_;
};

// Makes control accept drops (for a scrolling control, over its whole area); enabling it again
// gives the same target. The target belongs to the control.
DropTarget* enableDropTarget(Control* control);

}  // namespace duoglance::toolkit
