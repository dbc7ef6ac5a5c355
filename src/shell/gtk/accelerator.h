#pragma once
// Menu accelerators, from the application's syntax ("CmdOrCtrl+Shift+N") to GTK's
// ("<Control><Shift>n"). No GTK needed, so it is tested on its own.

#include <expected>
#include <string>
#include <string_view>

namespace kestrune::shell::gtk {

// Modifiers (any order, any letter case): CmdOrCtrl, CommandOrControl, Ctrl, Control, Shift,
// Alt, Option, Super, Meta, Cmd, Command. On Linux CmdOrCtrl is Control. The key comes last:
// a letter, a digit, punctuation, F1-F24 or a named key (Enter, Escape, Tab, Space, Up, ...).
std::expected<std::string, std::string> to_gtk_accelerator(std::string_view accelerator);

}  // namespace kestrune::shell::gtk
