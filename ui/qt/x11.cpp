/*
 * Reads and moves a Qt window's outer frame through the XCB connection that Qt's X11 platform
 * exposes, so sizes and corners are in the screen's own pixels. Each function first asks for that
 * connection and returns nullopt or false without it, and builds without BK_X11 get only those
 * empty answers. rahmen adds the window manager's _NET_FRAME_EXTENTS widths around the client
 * geometry translated to root coordinates. verschieben adds the left and top widths to the wanted
 * corner, so both functions work on the same outer corner.
 */
#include "ui/qt/x11.hpp"

#include <QGuiApplication>
#include <QWindow>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#if BK_X11
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace x11 {

#if BK_X11
namespace {

// Replies from the xcb_*_reply calls are allocated with malloc and must be released with free;
// this owner does that on every return path.
template <class T>
using Antwort = std::unique_ptr<T, decltype(&std::free)>;

xcb_connection_t* verbindung() {
  auto* x = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x ? x->connection() : nullptr;
}

// Left, right, top and bottom width of the window manager's frame; zero without one.
std::array<int, 4> rahmenbreiten(xcb_connection_t* c, xcb_window_t w) {
  static constexpr char name[] = "_NET_FRAME_EXTENTS";
  std::array<int, 4> breiten{};
  Antwort<xcb_intern_atom_reply_t> atom(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::strlen(name), name), nullptr),
      &std::free);
  if (!atom || atom->atom == XCB_ATOM_NONE) return breiten;
  Antwort<xcb_get_property_reply_t> wert(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom->atom, XCB_ATOM_CARDINAL, 0, 4),
                             nullptr),
      &std::free);
  // The property must arrive as 32-bit cardinals totalling 16 bytes; a missing, short or
  // differently formatted value leaves all four widths at zero.
  if (!wert || wert->format != 32 || xcb_get_property_value_length(wert.get()) != 16)
    return breiten;
  const auto* z = static_cast<const std::uint32_t*>(xcb_get_property_value(wert.get()));
  for (std::size_t i = 0; i < breiten.size(); ++i) breiten[i] = static_cast<int>(z[i]);
  return breiten;
}

}  // namespace

std::optional<QSize> bildschirm() {
  xcb_connection_t* c = verbindung();
  // With several Qt screens no size is given, because the root window's size would then not be
  // that of one screen.
  if (c == nullptr || QGuiApplication::screens().size() != 1) return std::nullopt;
  const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (s == nullptr) return std::nullopt;
  return QSize(s->width_in_pixels, s->height_in_pixels);
}

std::optional<QRect> rahmen(QWindow* fenster) {
  xcb_connection_t* c = verbindung();
  if (c == nullptr || fenster == nullptr) return std::nullopt;
  const auto w = static_cast<xcb_window_t>(fenster->winId());
  Antwort<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr),
                                      &std::free);
  if (!g) return std::nullopt;
  Antwort<xcb_translate_coordinates_reply_t> ort(
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, g->root, 0, 0), nullptr),
      &std::free);
  if (!ort) return std::nullopt;
  const auto [l, r, o, u] = rahmenbreiten(c, w);
  // Example: a 400×300 client at root (100, 80) with extents left 2, right 2, top 25 and bottom 2
  // gives the frame (98, 55, 404, 327).
  return QRect(ort->dst_x - l, ort->dst_y - o, g->width + l + r, g->height + o + u);
}

bool verschieben(QWindow* fenster, QPoint ecke) {
  xcb_connection_t* c = verbindung();
  if (c == nullptr || fenster == nullptr) return false;
  const auto w = static_cast<xcb_window_t>(fenster->winId());
  const auto [l, r, o, u] = rahmenbreiten(c, w);
  // Qt asks for static gravity: the request names the client area's corner.
  const std::array<std::uint32_t, 2> ort{static_cast<std::uint32_t>(ecke.x() + l),
                                         static_cast<std::uint32_t>(ecke.y() + o)};
  // Example: corner (50, 40) with left 2 and top 25 sends (52, 65). The request is only flushed
  // and not waited on, so the window may not have moved yet when true is returned.
  xcb_configure_window(c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, ort.data());
  xcb_flush(c);
  return true;
}

#else

// Without X11 support every query is empty and moving always fails.
std::optional<QSize> bildschirm() { return std::nullopt; }
std::optional<QRect> rahmen(QWindow*) { return std::nullopt; }
bool verschieben(QWindow*, QPoint) { return false; }

#endif

}  // namespace x11
