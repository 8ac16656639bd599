#include "toolkit/error_box.hpp"

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include "images/error.hpp"
#include "toolkit/display_text.hpp"

namespace duoglance::toolkit {

namespace {

ErrorPresenter& presenter() {
    static ErrorPresenter installed;
    return installed;
}

void showModalBox(QWidget* owner, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
    // The text holds paths and the decoder's words: a name like <h1>x</h1> is shown as it is.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

void setErrorPresenter(ErrorPresenter installed) {
    presenter() = std::move(installed);
}

void showErrorBox(QWidget* owner, const std::exception_ptr& error) noexcept {
    try {
        const QString caption = QStringLiteral("Error: unhandled exception");
        const QString text = displayText(describeError(error));
        if (presenter()) {
            presenter()(owner, caption, text);
        } else {
            showModalBox(owner, caption, text);
        }
    } catch (...) {
        // Nothing is left to report a failure of the report itself to; the program goes on.
    }
}

}  // namespace duoglance::toolkit
