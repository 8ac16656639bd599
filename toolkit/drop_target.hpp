// Drop targets: only controls enabled here accept a drop.
//
// The drag-enter handler chooses the effect, which then holds for the whole drag (every move
// and the drop itself). The drop handler receives the dropped local files in the drop's order
// as UTF-8 paths; a drop that carries no files gives an empty list. Errors of either handler go
// to the error box, owned by the control.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace duoglance::toolkit {

// The effects a drag-enter can ask for, with Windows' DROPEFFECT values.
inline constexpr std::uint32_t kDropNone = 0;
inline constexpr std::uint32_t kDropCopy = 1;
inline constexpr std::uint32_t kDropMove = 2;
inline constexpr std::uint32_t kDropLink = 4;

class DropTarget : public QObject {
public:
    using DragEnterHandler = std::function<void(std::uint32_t& effect)>;
    using DropHandler = std::function<void(const std::vector<std::string>& paths)>;

    void onDragEnter(DragEnterHandler handler) { dragEnter_ = std::move(handler); }
    void onDrop(DropHandler handler) { drop_ = std::move(handler); }

    QWidget* control() const { return control_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend DropTarget* enableDropTarget(QWidget* control);
    explicit DropTarget(QWidget* control);

    QWidget* control_;
    std::uint32_t effect_ = kDropNone;
    DragEnterHandler dragEnter_;
    DropHandler drop_;
};

// Makes control accept drops; for a scrolling control its viewport takes them. The target
// belongs to the control.
DropTarget* enableDropTarget(QWidget* control);

}  // namespace duoglance::toolkit
