// Keeps windows within the screen they show on: a window whose layout asks for more than the
// available area is shrunk to it and moved inside, so its buttons can always be reached.
#pragma once

#include <QEvent>
#include <QObject>
#include <QScreen>
#include <QWidget>

namespace kvd {

inline void fitToScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame of the window manager comes on top of the window's own size.
    const QSize frame = window->frameGeometry().size() - window->size();
    const QSize most = (area.size() - frame).expandedTo(QSize(1, 1));
    if (window->width() > most.width() || window->height() > most.height())
        window->resize(window->size().boundedTo(most));
    QRect f = window->frameGeometry();
    if (!area.contains(f)) {
        f.moveRight(std::min(f.right(), area.right()));
        f.moveBottom(std::min(f.bottom(), area.bottom()));
        f.moveLeft(std::max(f.left(), area.left()));
        f.moveTop(std::max(f.top(), area.top()));
        window->move(f.topLeft());
    }
}

// Installed on the application: fits every top-level window as it is shown.
class ScreenFit : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && !w->isMaximized() && !w->isFullScreen())
                fitToScreen(w);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace kvd
