/*
 * Plays the user's part in window tests: it records error boxes instead of showing them, and sends
 * a control the events of a whole drag. The presenter is installed through a free function and not
 * for one window, so an ErrorBoxes object must be alive while the errors it should record occur.
 */
#include "tests/window_support.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "toolkit/control.hpp"
#include "toolkit/error_box.hpp"
#include "toolkit/qt/native.hpp"

namespace duoglance::test {

ErrorBoxes::ErrorBoxes() {
    // The presenter holds this, so the destructor has to remove it before the list goes away.
    toolkit::setErrorPresenter(
        [this](toolkit::Control* owner, const std::string& caption, const std::string& text) {
            shown.push_back({owner, caption, text});
        });
}

ErrorBoxes::~ErrorBoxes() {
    toolkit::setErrorPresenter({});
}

QWidget* dropReceiver(toolkit::Control* control) {
    QWidget* widget = &toolkit::qt::widget(*control);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
        return area->viewport();
    }
    return widget;
}

DragOutcome dragOnto(toolkit::Control* control, const std::vector<std::string>& paths) {
    QWidget* receiver = dropReceiver(control);
    QMimeData data;
    if (paths.empty()) {
        data.setText("just some text");
    } else {
        QList<QUrl> urls;
        for (const auto& path : paths) {
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        }
        data.setUrls(urls);
    }
    // sendEvent returns after the handler has run, so data can live on the stack and a caller sees
    // the results of the drop at once.
    const QPoint at = receiver->rect().center();
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    DragOutcome outcome;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(receiver, &enter);
    outcome.enterAccepted = enter.isAccepted();
    QDragMoveEvent move(at + QPoint(1, 1), offered, &data, Qt::LeftButton, Qt::NoModifier);
    // The event starts out as a move, so a copy found afterwards was set by the receiver.
    move.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(receiver, &move);
    outcome.moveAccepted = move.isAccepted() && move.dropAction() == Qt::CopyAction;
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &drop);
    outcome.action = drop.dropAction();
    return outcome;
}

}  // namespace duoglance::test
