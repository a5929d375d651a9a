#include "shell/window_chrome.h"

namespace oq {

namespace {

// The controls sit on the page's white sidebar: slate icons in flat round buttons
// with no background until hovered. The window's decoration keeps its shadow on a
// compositing desktop (where the shadow is also the resize edge) but draws no frame
// or rounded top over the page; without compositing it draws nothing at all, so the
// page always meets the window's edges.
constexpr const char* kChromeCss = R"css(
window#main decoration { border-radius: 0; border-width: 0; }
window#main.solid-csd decoration { margin: 0; padding: 0; border-width: 0; box-shadow: none; }
#window-controls { background: transparent; }
#window-controls button {
  min-width: 24px; min-height: 24px; padding: 0; margin: 0;
  border: none; border-radius: 9999px; outline: none;
  background: transparent; background-image: none; box-shadow: none; text-shadow: none;
  color: #64748b; -gtk-icon-shadow: none;
}
#window-controls button:hover { background-color: rgba(9, 20, 50, 0.08); color: #091432; }
#window-controls button:active { background-color: rgba(9, 20, 50, 0.16); }
#window-controls button#window-close:hover { background-color: #ef4444; color: #ffffff; }
)css";

constexpr const char* kMaximizeIcon = "window-maximize-symbolic";
constexpr const char* kRestoreIcon = "window-restore-symbolic";

struct Controls {
    GtkWidget* maximize;
};

void add_chrome_css() {
    static bool added = false;
    if (added) return;
    added = true;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kChromeCss, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

GtkWidget* control_button(const char* name, const char* icon, const char* tooltip, GCallback on_click,
                          GtkWindow* window) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_MENU);
    gtk_widget_set_name(button, name);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    gtk_widget_set_can_focus(button, FALSE);  // the keyboard stays with the page
    gtk_widget_set_tooltip_text(button, tooltip);
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    g_signal_connect_swapped(button, "clicked", on_click, window);
    return button;
}

void on_close_clicked(GtkWindow* window) { gtk_window_close(window); }
void on_minimize_clicked(GtkWindow* window) { gtk_window_iconify(window); }
void on_maximize_clicked(GtkWindow* window) { toggle_window_maximized(window); }

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) {
        const bool maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
        auto* controls = static_cast<Controls*>(data);
        gtk_button_set_image(GTK_BUTTON(controls->maximize),
                             gtk_image_new_from_icon_name(maximized ? kRestoreIcon : kMaximizeIcon, GTK_ICON_SIZE_MENU));
        gtk_widget_set_tooltip_text(controls->maximize, maximized ? "Restore" : "Maximise");
    }
    return FALSE;
}

gboolean on_handle_pressed(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
    auto* window = GTK_WINDOW(data);
    if (event->type == GDK_2BUTTON_PRESS)
        toggle_window_maximized(window);
    else if (event->type == GDK_BUTTON_PRESS)
        gtk_window_begin_move_drag(window, static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                                   static_cast<gint>(event->y_root), event->time);
    return TRUE;
}

// The page under the controls. Without a GPU, WebKit hands the page over in shared
// memory and paints a part of it that GTK asks for at the mirrored height, so whatever
// GTK redraws on its own while the page is idle — a control changing state, a tooltip
// going away — would be left as bare window background. Any redraw that touches the
// page therefore redraws all of it.
GtkWidget* g_page = nullptr;

void widen_to_page(GdkWindow*, cairo_region_t* region) {
    if (!g_page || !gtk_widget_get_realized(g_page)) return;
    GtkWidget* toplevel = gtk_widget_get_toplevel(g_page);
    cairo_rectangle_int_t page{0, 0, gtk_widget_get_allocated_width(g_page), gtk_widget_get_allocated_height(g_page)};
    if (!gtk_widget_translate_coordinates(g_page, toplevel, 0, 0, &page.x, &page.y)) return;
    if (cairo_region_contains_rectangle(region, &page) == CAIRO_REGION_OVERLAP_OUT) return;
    cairo_region_union_rectangle(region, &page);
}

void on_window_realized(GtkWidget* window, gpointer) {
    gdk_window_set_invalidate_handler(gtk_widget_get_window(window), widen_to_page);
}

}  // namespace

void install_window_chrome(GtkWindow* window, GtkWidget* content) {
    add_chrome_css();

    // An empty, hidden title bar: the window decorates itself (resize edges, shadow)
    // but draws no title bar, and the title stays set for task switchers.
    GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_no_show_all(titlebar, TRUE);
    gtk_window_set_titlebar(window, titlebar);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_widget_set_name(row, "window-controls");
    gtk_widget_set_halign(row, GTK_ALIGN_START);
    gtk_widget_set_valign(row, GTK_ALIGN_START);
    gtk_widget_set_margin_start(row, 8);
    gtk_widget_set_margin_top(row, 4);
    gtk_widget_set_size_request(row, kWindowControlsWidth - 8, kWindowControlsHeight - 4);

    auto* controls = new Controls{};
    gtk_box_pack_start(GTK_BOX(row),
                       control_button("window-close", "window-close-symbolic", "Close", G_CALLBACK(on_close_clicked), window),
                       FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row),
                       control_button("window-minimize", "window-minimize-symbolic", "Minimise",
                                      G_CALLBACK(on_minimize_clicked), window),
                       FALSE, FALSE, 0);
    controls->maximize =
        control_button("window-maximize", kMaximizeIcon, "Maximise", G_CALLBACK(on_maximize_clicked), window);
    gtk_box_pack_start(GTK_BOX(row), controls->maximize, FALSE, FALSE, 0);
    g_signal_connect_data(window, "window-state-event", G_CALLBACK(on_window_state), controls,
                          [](gpointer data, GClosure*) { delete static_cast<Controls*>(data); }, GConnectFlags{});

    // Around the buttons the corner is a handle of its own, so the window can be moved
    // in every phase of the page, also on screens that have no header bar.
    GtkWidget* handle = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(handle), FALSE);
    gtk_widget_set_halign(handle, GTK_ALIGN_START);
    gtk_widget_set_valign(handle, GTK_ALIGN_START);
    gtk_container_add(GTK_CONTAINER(handle), row);
    g_signal_connect(handle, "button-press-event", G_CALLBACK(on_handle_pressed), window);

    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), content);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), handle);
    gtk_container_add(GTK_CONTAINER(window), overlay);

    g_page = content;
    g_signal_connect(window, "realize", G_CALLBACK(on_window_realized), nullptr);
}

MoveStart begin_window_move(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(GTK_WIDGET(window)));
    GdkModifierType state{};
    gdk_device_get_state(pointer, root, nullptr, &state);
    if (!(state & GDK_BUTTON1_MASK)) return MoveStart::ButtonReleased;
    gint x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
    return MoveStart::Started;
}

void toggle_window_maximized(GtkWindow* window) {
    if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
    else
        gtk_window_maximize(window);
}

}  // namespace oq
