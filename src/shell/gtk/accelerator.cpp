/*
 * Splits an accelerator at "+", maps each part but the last to a GTK modifier and the last to a
 * GTK key name, and joins the results. "Alt+f4" becomes "<Alt>F4". The lookup helpers report an
 * unknown name as an empty result, which to_gtk_accelerator turns into an error quoting both the
 * part and the whole input.
 */
#include "shell/gtk/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace kestrune::shell::gtk {
namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 can be as plain char.
std::string lower(std::string_view text) {
  std::string result(text);
  std::ranges::transform(result, result.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

// GTK's modifier for an accelerator modifier name (lower case), or nothing.
std::string_view modifier(std::string_view name) {
  // Names are compared exactly, so the caller lowers them first. "cmdorctrl" means Control while
  // "cmd" alone means Super.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kModifiers{{
      {"cmdorctrl", "<Control>"}, {"commandorcontrol", "<Control>"}, {"ctrl", "<Control>"},
      {"control", "<Control>"},   {"shift", "<Shift>"},              {"alt", "<Alt>"},
      {"option", "<Alt>"},        {"super", "<Super>"},              {"meta", "<Super>"},
      {"cmd", "<Super>"},         {"command", "<Super>"},
  }};
  for (const auto& [from, to] : kModifiers) {
    if (from == name) return to;
  }
  return {};
}

// GTK's key name for an accelerator key, or nothing.
std::string key_name(std::string_view key) {
  // One-byte keys are settled here and never reach the named keys. Letters lose their case: "N"
  // and "n" both give "n", so Shift has to be written as a modifier.
  if (key.size() == 1) {
    const unsigned char c = key.front();
    if (std::isalnum(c)) return std::string(1, static_cast<char>(std::tolower(c)));
    static constexpr std::array<std::pair<char, std::string_view>, 12> kPunctuation{{
        {',', "comma"},     {'.', "period"},       {'/', "slash"},     {';', "semicolon"},
        {'\'', "apostrophe"}, {'[', "bracketleft"}, {']', "bracketright"}, {'\\', "backslash"},
        {'-', "minus"},     {'=', "equal"},        {'`', "grave"},     {'+', "plus"},
    }};
    for (const auto& [from, to] : kPunctuation) {
      if (from == static_cast<char>(c)) return std::string(to);
    }
    return {};
  }
  const std::string name = lower(key);
  // The length and digit checks come before std::stoi, so it cannot throw: "f12" passes, while "f"
  // and "fx" fall through to the named keys.
  if (name.size() >= 2 && name.size() <= 3 && name.front() == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return std::isdigit(c); })) {
    const int number = std::stoi(name.substr(1));
    if (number < 1 || number > 24) return {};
    std::string function_key(1, 'F');
    // Writing the number anew drops a leading zero, so "f05" gives "F5".
    function_key += std::to_string(number);
    return function_key;
  }
  // "plus" and "minus" can be spelled out as well, so "Ctrl+Plus" and "Ctrl++" give the same
  // result.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kNamed{{
      {"enter", "Return"},   {"return", "Return"},       {"esc", "Escape"},
      {"escape", "Escape"},  {"tab", "Tab"},             {"space", "space"},
      {"backspace", "BackSpace"}, {"delete", "Delete"},  {"insert", "Insert"},
      {"home", "Home"},      {"end", "End"},             {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"}, {"up", "Up"},           {"down", "Down"},
      {"left", "Left"},      {"right", "Right"},         {"plus", "plus"},
      {"minus", "minus"},
  }};
  for (const auto& [from, to] : kNamed) {
    if (from == name) return std::string(to);
  }
  return {};
}

}  // namespace

std::expected<std::string, std::string> to_gtk_accelerator(std::string_view accelerator) {
  auto invalid = [&](std::string_view why) {
    return std::unexpected("invalid accelerator `" + std::string(accelerator) + "`: " +
                           std::string(why));
  };
  // "+" separates the parts; a trailing "++" names the plus key itself.
  std::vector<std::string_view> parts;
  std::string_view rest = accelerator;
  while (!rest.empty()) {
    const auto plus = rest.find('+');
    if (plus == std::string_view::npos) {
      parts.push_back(rest);
      break;
    }
    // Only a lone "+" left at the end is the key. "Ctrl++" yields "Ctrl" and then "+", whereas
    // "Ctrl++N" yields "Ctrl", an empty part and "N", and the empty part is later refused as a
    // modifier.
    if (plus == 0 && rest.size() == 1) {
      parts.push_back(rest);
      break;
    }
    parts.push_back(rest.substr(0, plus));
    rest.remove_prefix(plus + 1);
    // Reached for input such as "Ctrl+", where nothing follows the separator.
    if (rest.empty()) return invalid("it ends with a separator");
  }
  if (parts.empty()) return invalid("it names no key");

  std::string result;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string_view gtk_modifier = modifier(lower(parts[i]));
    if (gtk_modifier.empty()) return invalid("unknown modifier `" + std::string(parts[i]) + "`");
    // Repeated or synonymous modifiers are written once: "Ctrl+Control+S" gives "<Control>s".
    // Otherwise they keep the order of the input.
    if (result.find(gtk_modifier) == std::string::npos) result += gtk_modifier;
  }
  const std::string key = key_name(parts.back());
  if (key.empty()) return invalid("unknown key `" + std::string(parts.back()) + "`");
  return result + key;
}

}  // namespace kestrune::shell::gtk
