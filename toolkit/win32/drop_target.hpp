// The OLE drop target of a control (RegisterDragDrop): it asks the neutral drop target for the
// effect when a drag enters, keeps that effect for every move and for the drop, and hands the
// dropped files on as UTF-8 paths, in the drop's order, from the CF_HDROP list.
//
// The files are handed on once IDropTarget::Drop has returned, by a message posted to the
// control, not inside it: the drag source waits for Drop, and under Wine a modal box opened
// within it (an error of the comparison) gets no input, so the drag would never end. The user
// sees the same: the drop is taken, then the comparison runs and shows its result or its box.
#pragma once

#include <ole2.h>

#include <atomic>

#include "toolkit/win32/control.hpp"

namespace duoglance::toolkit::win32 {

class DropTargetObject final : public IDropTarget {
public:
    DropTargetObject(Control& control, platform::DropEvents& events)
        : control_(&control), events_(&events) {}

    // The control and its neutral target are gone: every later call does nothing.
    void detach() noexcept {
        control_ = nullptr;
        events_ = nullptr;
    }
    platform::DropEvents* events() const noexcept { return events_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL at,
                                        DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL at, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL at,
                                   DWORD* effect) override;

private:
    ~DropTargetObject() = default;

    std::atomic<ULONG> references_{1};
    Control* control_;
    platform::DropEvents* events_;
};

}  // namespace duoglance::toolkit::win32
