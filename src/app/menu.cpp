#include "app/menu.h"

#include <array>
#include <string_view>

namespace kestrune::app {
namespace {

using shell::MenuItem;
using shell::PredefinedItem;

struct MenuEffect {
  std::string_view id;
  const shell::PageEvent<std::string>* event;
  std::string_view payload;
};

constexpr std::array<MenuEffect, 23> kEffects{{
    {"new-agent-session", &kMenuAction, "new-agent-session"},
    {"new-chat", &kMenuAction, "new-chat"},
    {"open-docs", &kMenuAction, "open-docs"},
    {"settings", &kMenuNavigate, "/settings"},
    // No item carries it, but it is accepted like "settings".
    {"nav-settings", &kMenuNavigate, "/settings"},
    {"nav-agent", &kMenuNavigate, "/agent"},
    {"nav-chat", &kMenuNavigate, "/"},
    {"nav-search", &kMenuNavigate, "/search"},
    {"nav-voice", &kMenuNavigate, "/voice"},
    {"nav-roles", &kMenuNavigate, "/roles-skills"},
    {"nav-usage", &kMenuNavigate, "/usage"},
    {"dev-workspace", &kMenuNavigate, "/workspace"},
    {"dev-terminal", &kMenuNavigate, "/terminal"},
    {"dev-editor", &kMenuNavigate, "/editor"},
    {"dev-git", &kMenuNavigate, "/git"},
    {"dev-graph", &kMenuNavigate, "/graph"},
    {"dev-mcp", &kMenuNavigate, "/mcp"},
    {"media-image", &kMenuNavigate, "/image"},
    {"media-video", &kMenuNavigate, "/video"},
    {"media-gallery", &kMenuNavigate, "/gallery"},
    {"manage-collections", &kMenuNavigate, "/collections"},
    {"manage-batch", &kMenuNavigate, "/batch"},
    {"manage-extensions", &kMenuNavigate, "/extensions"},
}};

shell::Submenu file_menu() {
  return {"File", true, {
      MenuItem::plain("new-agent-session", "New Agent Session", "CmdOrCtrl+N"),
      MenuItem::plain("new-chat", "New Chat", "CmdOrCtrl+Shift+N"),
      MenuItem::separator(),
      MenuItem::plain("settings", "Settings...", "CmdOrCtrl+,"),
      MenuItem::separator(),
      MenuItem::predefined_item(PredefinedItem::CloseWindow),
  }};
}

shell::Submenu edit_menu() {
  return {"Edit", true, {
      MenuItem::predefined_item(PredefinedItem::Undo),
      MenuItem::predefined_item(PredefinedItem::Redo),
      MenuItem::separator(),
      MenuItem::predefined_item(PredefinedItem::Cut),
      MenuItem::predefined_item(PredefinedItem::Copy),
      MenuItem::predefined_item(PredefinedItem::Paste),
      MenuItem::predefined_item(PredefinedItem::SelectAll),
  }};
}

shell::Submenu navigate_menu() {
  return {"Navigate", true, {
      MenuItem::plain("nav-agent", "Agent", "CmdOrCtrl+1"),
      MenuItem::plain("nav-chat", "Chat", "CmdOrCtrl+2"),
      MenuItem::plain("nav-search", "Search", "CmdOrCtrl+3"),
      MenuItem::plain("nav-voice", "Voice", "CmdOrCtrl+4"),
      MenuItem::plain("nav-roles", "Roles & Skills", "CmdOrCtrl+5"),
      MenuItem::plain("nav-usage", "Usage", "CmdOrCtrl+6"),
  }};
}

shell::Submenu dev_tools_menu() {
  return {"Dev Tools", true, {
      MenuItem::plain("dev-workspace", "Workspace", "CmdOrCtrl+Shift+W"),
      MenuItem::plain("dev-terminal", "Terminal", "CmdOrCtrl+Shift+T"),
      MenuItem::plain("dev-editor", "Editor", "CmdOrCtrl+Shift+E"),
      MenuItem::plain("dev-git", "Git", "CmdOrCtrl+Shift+G"),
      MenuItem::plain("dev-graph", "Code Graph"),
      MenuItem::plain("dev-mcp", "MCP Servers"),
  }};
}

shell::Submenu media_menu() {
  return {"Media", true, {
      MenuItem::plain("media-image", "Image"),
      MenuItem::plain("media-video", "Video"),
      MenuItem::plain("media-gallery", "Gallery"),
  }};
}

shell::Submenu manage_menu() {
  return {"Manage", true, {
      MenuItem::plain("manage-collections", "Collections"),
      MenuItem::plain("manage-batch", "Batch"),
      MenuItem::plain("manage-extensions", "Extensions"),
  }};
}

const MenuEffect* find_effect(std::string_view id) {
  for (const auto& effect : kEffects) {
    if (effect.id == id) return &effect;
  }
  return nullptr;
}

}  // namespace

std::expected<shell::Submenu, std::string> build_help_menu(shell::AppHandle&) {
  return shell::Submenu{"Help", true, {MenuItem::plain("open-docs", "Documentation")}};
}

std::expected<shell::MenuBar, std::string> build_app_menu(shell::AppHandle& app) {
  auto help = build_help_menu(app);
  if (!help) return std::unexpected(help.error());
  return shell::MenuBar{{file_menu(), edit_menu(), navigate_menu(), dev_tools_menu(),
                         media_menu(), manage_menu(), std::move(*help)}};
}

void handle_menu_event(shell::AppHandle& app, const std::string& item_id) {
  const MenuEffect* effect = find_effect(item_id);
  if (!effect) return;
  shell::emit(app, *effect->event, std::string(effect->payload));
}

}  // namespace kestrune::app
