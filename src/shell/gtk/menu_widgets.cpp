#include "shell/gtk/menu_widgets.h"

#include <gtk/gtk.h>

#include <memory>

#include "shell/gtk/accelerator.h"

namespace kestrune::shell::gtk {
namespace {

struct ItemAction {
  std::shared_ptr<const MenuActions> actions;
  MenuItem item;
};

void on_activate(GtkMenuItem*, gpointer data) {
  const auto& action = *static_cast<const ItemAction*>(data);
  if (action.item.kind == MenuItem::Kind::Predefined) {
    if (action.actions->predefined) action.actions->predefined(action.item.predefined);
  } else if (action.actions->chosen) {
    action.actions->chosen(action.item.id);
  }
}

void connect_activate(GtkWidget* widget, std::shared_ptr<const MenuActions> actions,
                      const MenuItem& item) {
  g_signal_connect_data(
      widget, "activate", G_CALLBACK(on_activate), new ItemAction{std::move(actions), item},
      [](gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); },
      GConnectFlags{});
}

std::optional<std::string_view> predefined_accelerator(PredefinedItem item) {
  switch (item) {
    case PredefinedItem::Undo: return "<Control>z";
    case PredefinedItem::Redo: return "<Control><Shift>z";
    case PredefinedItem::Cut: return "<Control>x";
    case PredefinedItem::Copy: return "<Control>c";
    case PredefinedItem::Paste: return "<Control>v";
    case PredefinedItem::SelectAll: return "<Control>a";
    case PredefinedItem::CloseWindow: return std::nullopt;
  }
  return std::nullopt;
}

GtkWidget* build_item(const MenuItem& item, GtkAccelGroup* accelerators,
                      const std::shared_ptr<const MenuActions>& actions) {
  if (item.kind == MenuItem::Kind::Separator) return gtk_separator_menu_item_new();
  const std::string label(item.kind == MenuItem::Kind::Predefined ? predefined_label(item.predefined)
                                                                  : item.label);
  GtkWidget* widget = gtk_menu_item_new_with_label(label.c_str());
  gtk_widget_set_sensitive(widget, item.enabled);
  connect_activate(widget, actions, item);
  if (item.kind == MenuItem::Kind::Predefined) {
    // The page has no key of its own for closing: Ctrl+Q is the shell's, and goes through the
    // same close request as the title bar's button.
    if (item.predefined == PredefinedItem::CloseWindow) {
      gtk_widget_add_accelerator(widget, "activate", accelerators, GDK_KEY_q, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
    }
    if (auto shown = predefined_accelerator(item.predefined)) {
      guint key = 0;
      GdkModifierType modifiers{};
      gtk_accelerator_parse(std::string(*shown).c_str(), &key, &modifiers);
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(widget))), key,
                                modifiers);
    }
  } else if (item.accelerator) {
    if (auto text = to_gtk_accelerator(*item.accelerator)) {
      guint key = 0;
      GdkModifierType modifiers{};
      gtk_accelerator_parse(text->c_str(), &key, &modifiers);
      if (key != 0) {
        gtk_widget_add_accelerator(widget, "activate", accelerators, key, modifiers,
                                   GTK_ACCEL_VISIBLE);
      }
    }
  }
  return widget;
}

}  // namespace

std::string_view predefined_label(PredefinedItem item) {
  switch (item) {
    case PredefinedItem::Undo: return "Undo";
    case PredefinedItem::Redo: return "Redo";
    case PredefinedItem::Cut: return "Cut";
    case PredefinedItem::Copy: return "Copy";
    case PredefinedItem::Paste: return "Paste";
    case PredefinedItem::SelectAll: return "Select All";
    case PredefinedItem::CloseWindow: return "Close Window";
  }
  return "";
}

std::expected<void, std::string> check_menu(const MenuBar& menu) {
  for (const auto& submenu : menu.menus) {
    for (const auto& item : submenu.items) {
      if (item.kind != MenuItem::Kind::Plain || !item.accelerator) continue;
      auto text = to_gtk_accelerator(*item.accelerator);
      if (!text) return std::unexpected("menu item " + item.id + ": " + text.error());
      guint key = 0;
      GdkModifierType modifiers{};
      gtk_accelerator_parse(text->c_str(), &key, &modifiers);
      if (key == 0) {
        return std::unexpected("menu item " + item.id + ": GTK has no key for accelerator `" +
                               *item.accelerator + "`");
      }
    }
  }
  return {};
}

GtkWidget* build_menu_bar(const MenuBar& menu, GtkAccelGroup* accelerators, MenuActions actions) {
  auto shared_actions = std::make_shared<const MenuActions>(std::move(actions));
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& submenu : menu.menus) {
    GtkWidget* items = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(items), accelerators);
    for (const auto& item : submenu.items) {
      gtk_menu_shell_append(GTK_MENU_SHELL(items), build_item(item, accelerators, shared_actions));
    }
    GtkWidget* title = gtk_menu_item_new_with_label(submenu.label.c_str());
    gtk_widget_set_sensitive(title, submenu.enabled);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), items);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
  }
  return bar;
}

}  // namespace kestrune::shell::gtk
