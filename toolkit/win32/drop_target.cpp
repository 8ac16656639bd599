/*
 * Turns files dropped through OLE, or sent by another process in a WM_COPYDATA message, into lists
 * of UTF-8 paths for a control's drop events. Both ways meet in one queue: Drop and
 * takeHandedFiles append a list to the control's pendingDrops and post kRunDrops, and
 * runPendingDrops empties that queue into dropped(). enableDrops has to come first, since the
 * target it stores in the control is how the queued lists reach the events. handFilesTo is the
 * sending side and packs the paths in the form takeHandedFiles unpacks.
 */
#include "toolkit/win32/drop_target.hpp"

#include <shellapi.h>

#include <cstring>

#include <string>
#include <vector>

#include "images/native_path.hpp"
#include "toolkit/drop_target.hpp"
#include "toolkit/toolkit_errors.hpp"
#include "toolkit/win32/handed_files.hpp"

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
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT k = 0; k < count; ++k) {
            // Without a buffer the call gives the length without the ending zero, hence the + 1;
            // the second call returns the characters copied, again without it. For C:\a.png that
            // is 8, so a buffer of 9 is cut back to 8.
            std::wstring name(DragQueryFileW(drop, k, nullptr, 0) + 1, L'\0');
            name.resize(DragQueryFileW(drop, k, name.data(), static_cast<UINT>(name.size())));
            paths.push_back(utf8Text(name));
        }
        GlobalUnlock(medium.hGlobal);
    }
    // The medium belongs to the caller of GetData and is released after the unlock; the paths are
    // copies and outlive it.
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
    // The result of the decrement is kept, because references_ can't be read once the object is
    // deleted.
    const ULONG left = --references_;
    if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT DropTargetObject::DragEnter(IDataObject* /*data*/, DWORD /*keys*/, POINTL /*at*/,
                                    DWORD* effect) {
    // Stays the answer when the target is detached and there are no events to ask.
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
        // An exception must not cross the COM boundary. No list was queued, so nothing is posted
        // either.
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
    // The object starts with one reference, which becomes the control's; OLE adds its own on
    // registering. If that fails, the Release below drops the only one and deletes the object.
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
    // Someone may still hold a reference after the revoke, so the pointers are cleared before the
    // control's own reference goes.
    control.dropTarget->detach();
    control.dropTarget->Release();
    control.dropTarget = nullptr;
}

void runPendingDrops(Control& control) noexcept {
    std::vector<std::vector<std::string>> drops;
    // Swapped out first, so a handler that leads to another drop can't change the list being
    // walked. Two drops before the first message give both lists to the first run, and the second
    // finds the queue empty.
    drops.swap(control.pendingDrops);
    for (const std::vector<std::string>& paths : drops) {
        // The neutral target guards its handler; this only keeps the procedure clean.
        reportTo(&control, [&](platform::ControlEvents&) {
            // Checked anew for each list, since a handler may have called disableDrops.
            if (control.dropTarget != nullptr && control.dropTarget->events() != nullptr) {
                control.dropTarget->events()->dropped(paths);
            }
        });
    }
}

namespace {

// Lives on the stack of handFilesTo and is passed by address through both enumerations, which end
// before that function returns.
struct HandOver {
    DWORD processId;
    const COPYDATASTRUCT* data;
    bool taken = false;
};

BOOL CALLBACK offerToControl(HWND child, LPARAM parameter) {
    auto& handOver = *reinterpret_cast<HandOver*>(parameter);
    DWORD_PTR result = FALSE;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): WM_COPYDATA carries its data's address
    const LRESULT sent =
        SendMessageTimeoutW(child, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(handOver.data),
                            SMTO_ABORTIFHUNG, 5000, &result);
    // A zero return means a timeout or failure, and then result holds no answer.
    handOver.taken = sent != 0 && result == kHandedFilesTaken;
    return handOver.taken ? FALSE : TRUE;
}

BOOL CALLBACK offerToFrame(HWND window, LPARAM parameter) {
    auto& handOver = *reinterpret_cast<HandOver*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[64] = {};
    if (owner == handOver.processId && GetClassNameW(window, name, 64) != 0 &&
        std::wcscmp(name, kFrameClass) == 0) {
        EnumChildWindows(window, offerToControl, parameter);
    }
    // EnumChildWindows stops only its own walk; taken carries the success out here, to stop the
    // walk over the top-level windows too.
    return handOver.taken ? FALSE : TRUE;
}

}  // namespace

bool handFilesTo(DWORD processId, const std::vector<std::string>& files) noexcept {
    try {
        std::string text;
        for (const std::string& file : files) {
            text += file;
            text += '\0';
        }
        // a.png and b.png make 12 bytes, 6 for each with its zero. An empty list leaves the text
        // empty and sends nothing.
        if (text.empty() || text.size() > kMostHandedBytes) {
            return false;
        }
        COPYDATASTRUCT data{kHandedFilesTag, static_cast<DWORD>(text.size()), text.data()};
        HandOver handOver{processId, &data};
        EnumWindows(offerToFrame, reinterpret_cast<LPARAM>(&handOver));
        return handOver.taken;
    } catch (...) {
        return false;  // no memory for the text: the files stay with the sender
    }
}

bool takeHandedFiles(Control& control, const COPYDATASTRUCT& data) noexcept {
    if (data.dwData != kHandedFilesTag || control.dropTarget == nullptr || data.lpData == nullptr ||
        data.cbData == 0 || data.cbData > kMostHandedBytes) {
        return false;
    }
    const auto* text = static_cast<const char*>(data.lpData);
    // The loop below reads up to a zero byte for each path; this last one keeps it inside the
    // data.
    if (text[data.cbData - 1] != '\0') {
        return false;  // cut short: no path of it is trusted
    }
    try {
        std::vector<std::string> files;
        for (DWORD at = 0; at < data.cbData;) {
            files.emplace_back(text + at);
            // With the 12 bytes of a.png and b.png, at goes 0, 6, 12 and the loop ends exactly at
            // cbData.
            at += static_cast<DWORD>(files.back().size() + 1);
        }
        control.pendingDrops.push_back(std::move(files));
    } catch (...) {
        return false;
    }
    // As a drag that enters: the neutral target chooses the effect, which the drop then has.
    std::uint32_t chosen = kDropNone;
    reportTo(&control, [&](platform::ControlEvents&) {
        if (control.dropTarget->events() != nullptr) {
            chosen = control.dropTarget->events()->dragEntered();
        }
    });
    PostMessageW(control.hwnd, kRunDrops, 0, 0);
    return chosen != kDropNone;
}

}  // namespace duoglance::toolkit::win32
