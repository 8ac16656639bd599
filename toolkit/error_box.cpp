#include "toolkit/error_box.hpp"

#include "errors/error.hpp"
#include "toolkit/control.hpp"
#include "toolkit/display_text.hpp"
#include "toolkit/platform.hpp"

namespace duoglance::toolkit {

namespace {

ErrorPresenter& presenter() {
    static ErrorPresenter installed;
    return installed;
}

}  // namespace

void setErrorPresenter(ErrorPresenter installed) {
    presenter() = std::move(installed);
}

void showErrorBox(Control* owner, const std::exception_ptr& error) noexcept {
    try {
        const std::string caption = kErrorCaption;
        const std::string text = displayText(describeError(error));
        if (presenter()) {
            presenter()(owner, caption, text);
        } else {
            platform::operations().showErrorBox(owner != nullptr ? owner->native() : nullptr,
                                                caption, text);
        }
    } catch (...) {
        // Nothing is left to report a failure of the report itself to; the program goes on.
    }
}

}  // namespace duoglance::toolkit
