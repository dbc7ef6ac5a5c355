#pragma once
// The application menu as data: the set-up step describes it, each shell shows it its own way.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::shell {

// Items whose action the shell carries out itself, shown with the shell's own labels.
enum class PredefinedItem { Undo, Redo, Cut, Copy, Paste, SelectAll, CloseWindow };

struct MenuItem {
  enum class Kind { Plain, Separator, Predefined };
  Kind kind = Kind::Plain;
  std::string id;
  std::string label;
  bool enabled = true;
  std::optional<std::string> accelerator;  // "CmdOrCtrl+Shift+N": CmdOrCtrl is Control here
  PredefinedItem predefined = PredefinedItem::Undo;

  static MenuItem plain(std::string id, std::string label,
                        std::optional<std::string> accelerator = std::nullopt) {
    MenuItem item;
    item.id = std::move(id);
    item.label = std::move(label);
    item.accelerator = std::move(accelerator);
    return item;
  }
  static MenuItem separator() {
    MenuItem item;
    item.kind = Kind::Separator;
    return item;
  }
  static MenuItem predefined_item(PredefinedItem which) {
    MenuItem item;
    item.kind = Kind::Predefined;
    item.predefined = which;
    return item;
  }
};

struct Submenu {
  std::string label;
  bool enabled = true;
  std::vector<MenuItem> items;
};

struct MenuBar {
  std::vector<Submenu> menus;
};

class AppHandle;
// Called with the identifier of the plain item the user chose.
using MenuEventHandler = std::function<void(AppHandle& app, const std::string& item_id)>;

}  // namespace kestrune::shell
