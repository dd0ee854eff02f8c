/*
 * Turns a menu definition into a GTK menu bar whose items call the hooks, act on the window or
 * send editing commands to the web view. build_menu_bar lays the menu out for Linux and reads its
 * keys, then Builder makes the widgets, and only then are the keys bound to them. A state object
 * stored on the bar carries the hooks, the layout and the window and web view pointers to the item
 * callbacks. The accelerator group joins the window last, so a failed build leaves the window as
 * it was.
 */
#include "platform/linux/menu_bar.h"

#include <map>
#include <memory>
#include <utility>

namespace vellix::shell {

namespace {

// Names for data attached with g_object_set_data: this one is set on the parent window, the next
// two on single menu items, the last on the bar.
constexpr char kAboutDialogKey[] = "vellix-about-dialog";
constexpr char kItemIdKey[] = "vellix-menu-item-id";
constexpr char kStandardKindKey[] = "vellix-menu-standard-kind";
constexpr char kBarStateKey[] = "vellix-menu-bar-state";

// What the item callbacks need; owned by the bar widget. The window and web view are held weakly
// so that an item activated while the window is being torn down finds them gone, not dangling.
struct BarState {
  MenuBarHooks hooks;
  app::MenuDefinition layout;  // the bar as shown; the items' entries point into it
  // GObject sets this and web_view to null when the object goes away, so callbacks test them at
  // each use instead of keeping a copy across calls.
  GtkWindow* window = nullptr;
  WebKitWebView* web_view = nullptr;

  // `window` must not be null, since it is registered without a test; `web_view` may be, and the
  // editing items then do nothing.
  BarState(MenuBarHooks h, app::MenuDefinition l, GtkWindow* w, WebKitWebView* v)
      : hooks(std::move(h)), layout(std::move(l)), window(w), web_view(v) {
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
    if (web_view != nullptr) g_object_add_weak_pointer(G_OBJECT(web_view), reinterpret_cast<gpointer*>(&web_view));
  }
  // A pointer that is already null was cleared by GObject along with its registration. One still
  // set must be unregistered here, or GObject would later write null into freed memory.
  ~BarState() {
    if (window != nullptr) g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
    if (web_view != nullptr) g_object_remove_weak_pointer(G_OBJECT(web_view), reinterpret_cast<gpointer*>(&web_view));
  }
  // The weak pointers are registered by the address of these members, so a copy would hold
  // pointers that nobody clears and would unregister addresses that were never registered.
  BarState(const BarState&) = delete;
  BarState& operator=(const BarState&) = delete;
};

// Runs for the application's own items and passes their id to the hook; an item without an id, or
// a bar without that hook, does nothing.
void on_own_item(GtkMenuItem* item, gpointer data) {
  auto* state = static_cast<BarState*>(data);
  // Insensitive items cannot be chosen from the bar or by key; this also refuses a programmatic
  // activation of one.
  if (!gtk_widget_is_sensitive(GTK_WIDGET(item))) return;
  const auto* id = static_cast<const std::string*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
  if (id != nullptr && state->hooks.on_own_item) state->hooks.on_own_item(*id);
}

void run_editing_command(BarState* state, const char* command) {
  if (state->web_view != nullptr) webkit_web_view_execute_editing_command(state->web_view, command);
}

// Callers must not use `state` afterwards: the hook may destroy the window at once, and the bar
// and its state can go with it.
void request_close(BarState* state) {
  if (state->hooks.request_close) {
    state->hooks.request_close();
  } else if (state->window != nullptr) {
    gtk_window_close(state->window);  // the same request as the title bar's close button
  }
}

void toggle_full_screen(GtkWindow* window) {
  // A window that is not yet realized has no GdkWindow; it counts as not full screen, so the
  // toggle asks for full screen.
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  const bool full = gdk_window != nullptr && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN);
  if (full) {
    gtk_window_unfullscreen(window);
  } else {
    gtk_window_fullscreen(window);
  }
}

// Runs the built-in action of a standard item. The window can be gone by the time an item is
// activated, so each case that needs it tests it first.
void on_standard_item(GtkMenuItem* item, gpointer data) {
  auto* state = static_cast<BarState*>(data);
  using K = app::StandardKind;
  // Undoes the +1 with which Builder::item stored the kind.
  const auto kind = static_cast<K>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kStandardKindKey)) - 1);
  GtkWindow* window = state->window;
  switch (kind) {
    case K::About:
      if (window != nullptr && state->hooks.identity != nullptr) show_about_dialog(window, *state->hooks.identity);
      break;
    case K::Services:
    case K::HideOthers: break;  // nothing on Linux to list or hide
    case K::Hide:
    case K::Minimize:
      if (window != nullptr) gtk_window_iconify(window);
      break;
    case K::Quit:
    // There is a single window to close, so Quit takes the same road as Close Window and the
    // page's close guard can still hold it back.
    case K::CloseWindow: request_close(state); break;
    case K::Undo: run_editing_command(state, WEBKIT_EDITING_COMMAND_UNDO); break;
    case K::Redo: run_editing_command(state, WEBKIT_EDITING_COMMAND_REDO); break;
    case K::Cut: run_editing_command(state, WEBKIT_EDITING_COMMAND_CUT); break;
    case K::Copy: run_editing_command(state, WEBKIT_EDITING_COMMAND_COPY); break;
    case K::Paste: run_editing_command(state, WEBKIT_EDITING_COMMAND_PASTE); break;
    case K::SelectAll: run_editing_command(state, WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case K::FullScreen:
      if (window != nullptr) toggle_full_screen(window);
      break;
    case K::Zoom:
      if (window == nullptr) break;
      if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
      } else {
        gtk_window_maximize(window);
      }
      break;
  }
}

// The GDK key and modifiers of an accelerator whose Command has already become Control.
struct GdkKey {
  guint keyval = 0;
  GdkModifierType modifiers = GdkModifierType(0);
};

// Both Control and Command end up as GDK's Control bit, so Command+Shift+S becomes the keyval of
// "s" with the Control and Shift masks.
GdkKey to_gdk(const app::Accelerator& accelerator) {
  GdkKey key;
  switch (accelerator.kind) {
    case app::KeyKind::Character: {
      char c = accelerator.character;
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');  // GTK matches letters by lower case
      // Going through unsigned char keeps a byte above 127 from being sign-extended into a huge
      // code point where char is signed.
      key.keyval = gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(c)));
      break;
    }
    case app::KeyKind::Up: key.keyval = GDK_KEY_Up; break;
    case app::KeyKind::Down: key.keyval = GDK_KEY_Down; break;
    case app::KeyKind::Left: key.keyval = GDK_KEY_Left; break;
    case app::KeyKind::Right: key.keyval = GDK_KEY_Right; break;
    case app::KeyKind::PageUp: key.keyval = GDK_KEY_Page_Up; break;
    case app::KeyKind::PageDown: key.keyval = GDK_KEY_Page_Down; break;
    case app::KeyKind::Space: key.keyval = GDK_KEY_space; break;
    // Function numbers start at 1: for F5 this is GDK_KEY_F1 + 4, as GDK numbers the function keys
    // consecutively.
    case app::KeyKind::Function: key.keyval = GDK_KEY_F1 + static_cast<guint>(accelerator.function_number - 1); break;
  }
  unsigned mods = 0;
  if (accelerator.modifiers & (app::kControl | app::kCommand)) mods |= GDK_CONTROL_MASK;
  if (accelerator.modifiers & app::kAlt) mods |= GDK_MOD1_MASK;
  if (accelerator.modifiers & app::kShift) mods |= GDK_SHIFT_MASK;
  key.modifiers = static_cast<GdkModifierType>(mods);
  return key;
}

// The title with GTK's mnemonic mark: "_" before the mnemonic, and every "_" of the title doubled.
std::string mnemonic_label(const app::MenuEntry& entry) {
  const std::string_view title = app::display_title(entry);
  std::string label;
  for (std::size_t i = 0; i < title.size(); ++i) {
    if (static_cast<int>(i) == entry.mnemonic) label += '_';
    if (title[i] == '_') label += '_';
    label += title[i];
  }
  return label;
}

// Names an item in error messages: its id if it is the application's own, otherwise the title
// shown.
std::string item_name(const app::MenuEntry& entry) {
  return entry.kind == app::MenuEntry::Kind::Own ? entry.id : std::string(app::display_title(entry));
}

// Makes the widgets for a tree of entries and remembers which widget belongs to which entry, by
// the entry's address. The entries must therefore stay where they are for as long as the builder
// is used.
class Builder {
 public:
  explicit Builder(BarState* state) : state_(state) {}

  GtkWidget* item(const app::MenuEntry& entry) {
    using Kind = app::MenuEntry::Kind;
    // Separators are left out of the map, so widget_of gives null for them.
    if (entry.kind == Kind::Separator) return gtk_separator_menu_item_new();

    GtkWidget* widget = gtk_menu_item_new_with_mnemonic(mnemonic_label(entry).c_str());
    items_[&entry] = widget;
    switch (entry.kind) {
      case Kind::Own:
        if (entry.enabled) {
          // The item owns this copy of the id and deletes it when the item itself is finalized.
          g_object_set_data_full(G_OBJECT(widget), kItemIdKey, new std::string(entry.id),
                                 [](gpointer p) { delete static_cast<std::string*>(p); });
          g_signal_connect(widget, "activate", G_CALLBACK(on_own_item), state_);
        } else {
          gtk_widget_set_sensitive(widget, FALSE);
        }
        break;
      case Kind::Standard:
        // Stored plus one because a kind of value 0 would become a null pointer, which
        // g_object_set_data takes as a request to remove the key.
        g_object_set_data(G_OBJECT(widget), kStandardKindKey, GINT_TO_POINTER(static_cast<int>(entry.standard) + 1));
        g_signal_connect(widget, "activate", G_CALLBACK(on_standard_item), state_);
        break;
      case Kind::Submenu: {
        GtkWidget* menu = gtk_menu_new();
        // Recurses, so submenus can nest to whatever depth the definition has, and nested entries
        // also enter the map for the key assignments.
        for (const auto& child : entry.children) gtk_menu_shell_append(GTK_MENU_SHELL(menu), item(child));
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), menu);
        break;
      }
      case Kind::Separator: break;
    }
    return widget;
  }

  GtkWidget* widget_of(const app::MenuEntry* entry) const {
    auto found = items_.find(entry);
    return found == items_.end() ? nullptr : found->second;
  }

 private:
  BarState* state_;
  std::map<const app::MenuEntry*, GtkWidget*> items_;
};

// Drops a bar that was never packed. Its reference is still floating, so it is sunk first to
// become ours; the last unref then frees the bar together with the BarState attached to it.
void discard(GtkWidget* bar, GtkAccelGroup* group) {
  g_object_ref_sink(bar);
  gtk_widget_destroy(bar);
  g_object_unref(bar);
  g_object_unref(group);
}

}  // namespace

// On success returns the bar with its floating reference, which the container it is packed into
// takes over. On failure returns an error text and leaves the window without a new accelerator
// group.
Result<GtkWidget*> build_menu_bar(const app::MenuDefinition& menu, GtkWindow* window, WebKitWebView* web_view,
                                  MenuBarHooks hooks) {
  app::MenuDefinition layout = app::linux_layout(menu);
  // Every key is read before any widget exists, so an unreadable one leaves nothing behind.
  auto assignments = app::linux_key_assignments(layout);
  if (!assignments.ok()) return fail(assignments.error());

  GtkWidget* bar = gtk_menu_bar_new();
  // The assignments point at entries of `layout` and were made before this move. The lookup by
  // address further down relies on the move leaving the entries in place, as moving a std::vector
  // does.
  auto* state = new BarState(std::move(hooks), std::move(layout), window, web_view);
  // Tied to the bar so that the state lives as long as the items that receive it as callback data.
  g_object_set_data_full(G_OBJECT(bar), kBarStateKey, state, [](gpointer p) { delete static_cast<BarState*>(p); });

  Builder builder(state);
  for (const auto& top : state->layout.menus) gtk_menu_shell_append(GTK_MENU_SHELL(bar), builder.item(top));

  GtkAccelGroup* group = gtk_accel_group_new();
  for (const auto& assignment : assignments.value()) {
    const GdkKey key = to_gdk(assignment.key);
    // GTK also refuses some real keys, such as an arrow key without modifiers. One refused key
    // fails the whole bar rather than leaving an item without its key.
    if (key.keyval == 0 || key.keyval == GDK_KEY_VoidSymbol || !gtk_accelerator_valid(key.keyval, key.modifiers)) {
      discard(bar, group);
      return fail("menu item \"" + item_name(*assignment.entry) + "\": the key \"" +
                  app::accelerator_text(assignment.key) + "\" cannot be used as an accelerator");
    }
    GtkWidget* widget = builder.widget_of(assignment.entry);
    if (widget == nullptr) continue;
    if (assignment.answers) {
      // Activates the item when the group matches the key; the visible flag also makes the item's
      // label show it.
      gtk_widget_add_accelerator(widget, "activate", group, key.keyval, key.modifiers, GTK_ACCEL_VISIBLE);
    } else if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget)); GTK_IS_ACCEL_LABEL(label)) {
      // Shown here, answered by another item.
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key.keyval, key.modifiers);
    }
  }

  gtk_window_add_accel_group(window, group);
  g_object_unref(group);  // the window holds it now
  gtk_widget_show_all(bar);
  return bar;
}

// Keeps at most one About dialog per parent window: while one is open, it is brought to the front
// and returned again. GTK owns the dialog, so the caller must not free it.
GtkWidget* show_about_dialog(GtkWindow* parent, const app::Identity& identity) {
  if (auto* open = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(parent), kAboutDialogKey))) {
    gtk_window_present(GTK_WINDOW(open));
    return open;
  }
  GtkWidget* dialog = gtk_about_dialog_new();
  auto* about = GTK_ABOUT_DIALOG(dialog);
  gtk_about_dialog_set_program_name(about, identity.product_name.c_str());
  gtk_about_dialog_set_version(about, identity.version.c_str());
  gtk_about_dialog_set_website(about, identity.website.c_str());
  gtk_about_dialog_set_copyright(about, identity.copyright.c_str());
  gtk_about_dialog_set_license_type(about, GTK_LICENSE_CUSTOM);
  gtk_about_dialog_set_license(about, std::string(app::kLicenseLine).c_str());
  gtk_about_dialog_set_wrap_license(about, TRUE);
  // The installed icon by its themed name, which follows the desktop's icon theme; from the build
  // folder, where no theme has it, the window's own, as GTK draws a missing-image sign without one.
  if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), identity.identifier.c_str())) {
    gtk_about_dialog_set_logo_icon_name(about, identity.identifier.c_str());
  } else if (GdkPixbuf* icon = gtk_window_get_icon(parent)) {
    gtk_about_dialog_set_logo(about, icon);
  }
  gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  // Stored without a reference; the "destroy" handler below clears it, so that the next call does
  // not present a dialog that is gone.
  g_object_set_data(G_OBJECT(parent), kAboutDialogKey, dialog);
  // Any response, including closing the dialog, destroys it, which in turn runs the handler that
  // clears the entry on the parent.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer parent_window) {
                     g_object_set_data(G_OBJECT(parent_window), kAboutDialogKey, nullptr);
                   }),
                   parent);
  gtk_window_present(GTK_WINDOW(dialog));
  return dialog;
}

}  // namespace vellix::shell
