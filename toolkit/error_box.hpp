// The error box: every error that escapes one of our event handlers ends here, once, and the
// program carries on.
//
// The box is modal, owned by the control whose handler failed (none when no control is known),
// captioned "Error: unhandled exception", and shows the message, " [", the error kind and "]"
// with the error icon, as plain text (display_text.hpp). Tests replace the presenter to see the
// box without a user to close it; it receives the text as the box shows it.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace duoglance::toolkit {

class Control;

inline constexpr const char* kErrorCaption = "Error: unhandled exception";

using ErrorPresenter =
    std::function<void(Control* owner, const std::string& caption, const std::string& text)>;

// Installs presenter for every later box; an empty one restores the modal message box.
void setErrorPresenter(ErrorPresenter presenter);

// Shows the box for an error thrown while owner handled an event.
void showErrorBox(Control* owner, const std::exception_ptr& error) noexcept;

// Runs handler; whatever it throws goes to the error box instead of into the platform.
template <typename Handler>
void guarded(Control* owner, Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        showErrorBox(owner, std::current_exception());
    }
}

}  // namespace duoglance::toolkit
