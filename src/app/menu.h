#pragma once
// The application's menu bar. Apart from the editing and window items the shell carries out
// itself, every item only tells the page what to do, through "menu-navigate" or "menu-action".

#include <expected>
#include <string>

#include "shell/app_handle.h"
#include "shell/event.h"
#include "shell/menu.h"

namespace kestrune::app {

// Both carry their payload as a JSON string: the route to open, or the action's name.
inline constexpr shell::PageEvent<std::string> kMenuNavigate{"menu-navigate"};
inline constexpr shell::PageEvent<std::string> kMenuAction{"menu-action"};

// The menu's slice of the event table.
inline constexpr shell::EventEntry kMenuEvents[] = {shell::declared(kMenuNavigate), shell::declared(kMenuAction)};

// The seven menus, in bar order.
std::expected<shell::MenuBar, std::string> build_app_menu(shell::AppHandle& app);
std::expected<shell::Submenu, std::string> build_help_menu(shell::AppHandle& app);

// Turns a chosen item into its event; unknown identifiers have no effect.
void handle_menu_event(shell::AppHandle& app, const std::string& item_id);

}  // namespace kestrune::app
