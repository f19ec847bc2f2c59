// The window's frame on X11 in the screen's pixels, where Qt's scaled units cannot hit every one.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

class QWindow;

namespace x11 {

// The size of the only screen; none off X11 or with several.
std::optional<QSize> bildschirm();

// The frame around the shown window as the window manager reports it; none off X11.
std::optional<QRect> rahmen(QWindow* fenster);

// Puts the frame's top-left corner there; false off X11.
bool verschieben(QWindow* fenster, QPoint ecke);

}  // namespace x11
