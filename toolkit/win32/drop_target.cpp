#include "toolkit/win32/drop_target.hpp"

#include <shellapi.h>

#include <string>
#include <vector>

#include "images/native_path.hpp"
#include "toolkit/drop_target.hpp"
#include "toolkit/toolkit_errors.hpp"

namespace duoglance::toolkit::win32 {

namespace {

// The local files of a drop, in its order; none when it carries no file list.
std::vector<std::string> filesOf(IDataObject* data) {
    std::vector<std::string> paths;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data == nullptr || FAILED(data->GetData(&format, &medium))) {
        return paths;
    }
    auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
    if (drop != nullptr) {
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT k = 0; k < count; ++k) {
            std::wstring name(DragQueryFileW(drop, k, nullptr, 0) + 1, L'\0');
            name.resize(DragQueryFileW(drop, k, name.data(), static_cast<UINT>(name.size())));
            paths.push_back(utf8Text(name));
        }
        GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    return paths;
}

}  // namespace

HRESULT DropTargetObject::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG DropTargetObject::AddRef() {
    return ++references_;
}

ULONG DropTargetObject::Release() {
    const ULONG left = --references_;
    if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT DropTargetObject::DragEnter(IDataObject* /*data*/, DWORD /*keys*/, POINTL /*at*/,
                                    DWORD* effect) {
    std::uint32_t chosen = kDropNone;
    reportTo(control_, [&](platform::ControlEvents&) {
        if (events_ != nullptr) {
            chosen = events_->dragEntered();
        }
    });
    *effect = chosen;
    return S_OK;
}

HRESULT DropTargetObject::DragOver(DWORD /*keys*/, POINTL /*at*/, DWORD* effect) {
    *effect = events_ != nullptr ? events_->effect() : kDropNone;
    return S_OK;
}

HRESULT DropTargetObject::DragLeave() {
    return S_OK;
}

HRESULT DropTargetObject::Drop(IDataObject* data, DWORD /*keys*/, POINTL /*at*/, DWORD* effect) {
    *effect = events_ != nullptr ? events_->effect() : kDropNone;
    if (control_ == nullptr || control_->hwnd == nullptr) {
        return S_OK;  // the control is gone
    }
    try {
        control_->pendingDrops.push_back(filesOf(data));
    } catch (...) {
        sendEscaped(control_, std::current_exception());
        return S_OK;
    }
    PostMessageW(control_->hwnd, kRunDrops, 0, 0);
    return S_OK;
}

void enableDrops(Control& control, platform::DropEvents& events) {
    if (control.dropTarget != nullptr || control.hwnd == nullptr) {
        return;
    }
    auto* target = new DropTargetObject(control, events);
    // A rich edit box registers a target of its own for its text: ours takes its place.
    RevokeDragDrop(control.hwnd);
    if (FAILED(RegisterDragDrop(control.hwnd, target))) {
        target->Release();
        throw wWindowError("wWindow creation failed: no drop target");
    }
    control.dropTarget = target;
}

void disableDrops(Control& control) noexcept {
    if (control.dropTarget == nullptr) {
        return;
    }
    if (control.hwnd != nullptr) {
        RevokeDragDrop(control.hwnd);
    }
    control.dropTarget->detach();
    control.dropTarget->Release();
    control.dropTarget = nullptr;
}

void runPendingDrops(Control& control) noexcept {
    std::vector<std::vector<std::string>> drops;
    drops.swap(control.pendingDrops);
    for (const std::vector<std::string>& paths : drops) {
        // The neutral target guards its handler; this only keeps the procedure clean.
        reportTo(&control, [&](platform::ControlEvents&) {
            if (control.dropTarget != nullptr && control.dropTarget->events() != nullptr) {
                control.dropTarget->events()->dropped(paths);
            }
        });
    }
}

}  // namespace duoglance::toolkit::win32
