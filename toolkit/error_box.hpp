// The error box: every error that escapes one of our event handlers ends here, once, and the
// program carries on.
//
// The box is modal, owned by the control whose handler failed, captioned "Error: unhandled
// exception", and shows the message, " [", the error kind and "]" with the error icon, as plain
// text (display_text.hpp). Tests replace the presenter to see the box without a user to close
// it.
#pragma once

#include <exception>
#include <functional>
#include <utility>

class QString;
class QWidget;

namespace duoglance::toolkit {

using ErrorPresenter =
    std::function<void(QWidget* owner, const QString& caption, const QString& text)>;

// Installs presenter for every later box; an empty one restores the modal message box.
void setErrorPresenter(ErrorPresenter presenter);

// Shows the box for an error thrown while owner handled an event.
void showErrorBox(QWidget* owner, const std::exception_ptr& error) noexcept;

// Runs handler; whatever it throws goes to the error box instead of into Qt.
template <typename Handler>
void guarded(QWidget* owner, Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        showErrorBox(owner, std::current_exception());
    }
}

}  // namespace duoglance::toolkit
