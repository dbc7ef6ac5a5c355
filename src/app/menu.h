#pragma once
// The application's menu bar. Apart from the editing and window items the shell carries out
// itself, every item only tells the page what to do, through "menu-navigate" or "menu-action".

#include <expected>
#include <string>

#include "shell/app_handle.h"
#include "shell/menu.h"

namespace kestrune::app {

// The seven menus, in bar order.
std::expected<shell::MenuBar, std::string> build_app_menu(shell::AppHandle& app);
std::expected<shell::Submenu, std::string> build_help_menu(shell::AppHandle& app);

// Turns a chosen item into its event; unknown identifiers have no effect.
void handle_menu_event(shell::AppHandle& app, const std::string& item_id);

}  // namespace kestrune::app
