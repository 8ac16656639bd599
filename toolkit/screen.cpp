#include "toolkit/screen.hpp"

#include <QGuiApplication>
#include <QScreen>

namespace duoglance::toolkit {

QSize primaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->size() : QSize();
}

}  // namespace duoglance::toolkit
