// The desktop window's chrome: no drawn title bar, the page filling the whole window,
// and three small window controls (close, minimise, maximise/restore) floating over
// the page's top-left corner. The page moves the window from its own header bars
// through `begin_window_move` and toggles maximise through `toggle_window_maximized`.
#pragma once

#include <gtk/gtk.h>

namespace oq {

// The room the floating controls take at the window's top-left corner, in pixels.
inline constexpr int kWindowControlsWidth = 88, kWindowControlsHeight = 32;

// Gives `window` client-side decorations with an empty title bar (so no title is
// drawn, while the title stays set for task switchers) and makes `content` fill the
// window under the floating controls. Call once, before the window is shown.
void install_window_chrome(GtkWindow* window, GtkWidget* content);

enum class MoveStart { Started, ButtonReleased };

// Starts moving `window` with the pointer, as a title-bar drag would, provided the
// primary button is still held (a move started after the release would follow the
// pointer until the next click).
MoveStart begin_window_move(GtkWindow* window);

// Maximises `window`, or restores it when it is maximised.
void toggle_window_maximized(GtkWindow* window);

}  // namespace oq
