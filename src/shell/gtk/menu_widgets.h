#pragma once
// Shows a MenuBar as a GtkMenuBar. Plain items report their id; predefined items report
// their kind, and the window carries out the action.

#include <expected>
#include <functional>
#include <string>

#include "shell/menu.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkAccelGroup GtkAccelGroup;

namespace kestrune::shell::gtk {

struct MenuActions {
  std::function<void(const std::string& item_id)> chosen;
  std::function<void(PredefinedItem item)> predefined;
};

// Fails on the first accelerator that cannot be shown, naming the item.
std::expected<void, std::string> check_menu(const MenuBar& menu);

// A new menu bar for one window (call check_menu first). Plain items' accelerators are bound
// in `accelerators`; the editing items only show theirs, since the web view handles those
// keys itself and the page keeps first say over them.
GtkWidget* build_menu_bar(const MenuBar& menu, GtkAccelGroup* accelerators, MenuActions actions);

// The label the shell shows for a predefined item.
std::string_view predefined_label(PredefinedItem item);

}  // namespace kestrune::shell::gtk
