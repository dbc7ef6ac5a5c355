#include "commands/permissions/harmless_variables.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace kestrune::commands::permissions {
namespace {

// What a value may hold for the variable to stay harmless.
enum class Values {
  // A name: no "/" (a locale or terminal given as a path makes the program read that file) and
  // nothing the shell expands.
  name,
  // Any text the line writes out: the program reads it as data (a zone "Europe/Paris" or a zone
  // file, a number, a flag).
  text,
};

struct HarmlessRow {
  std::string_view name;
  Values values;
};

// The one table of names known to be harmless.
constexpr HarmlessRow kHarmless[] = {
    // The locale.
    {"LANG", Values::name},
    {"LANGUAGE", Values::name},
    {"LC_ALL", Values::name},
    {"LC_ADDRESS", Values::name},
    {"LC_COLLATE", Values::name},
    {"LC_CTYPE", Values::name},
    {"LC_IDENTIFICATION", Values::name},
    {"LC_MEASUREMENT", Values::name},
    {"LC_MESSAGES", Values::name},
    {"LC_MONETARY", Values::name},
    {"LC_NAME", Values::name},
    {"LC_NUMERIC", Values::name},
    {"LC_PAPER", Values::name},
    {"LC_TELEPHONE", Values::name},
    {"LC_TIME", Values::name},
    // The time zone.
    {"TZ", Values::text},
    // The terminal: its kind and size.
    {"TERM", Values::name},
    {"COLUMNS", Values::text},
    {"LINES", Values::text},
    // Colour.
    {"NO_COLOR", Values::text},
    {"FORCE_COLOR", Values::text},
    {"CLICOLOR", Values::text},
    {"CLICOLOR_FORCE", Values::text},
    {"COLORTERM", Values::name},
    // Flags that make tools quiet or plain for a script.
    {"CI", Values::text},
    {"DEBIAN_FRONTEND", Values::name},
    {"GIT_TERMINAL_PROMPT", Values::text},
    {"PYTHONUNBUFFERED", Values::text},
    {"PYTHONDONTWRITEBYTECODE", Values::text},
    {"RUST_BACKTRACE", Values::text},
    // How bash splits the results of expansions: every word holding one is asked about already.
    {"IFS", Values::text},
};

bool expands(std::string_view value) { return value.find_first_of("$`") != std::string_view::npos; }

}  // namespace

bool harmless_setting(std::string_view name, std::string_view value) {
  const auto row = std::ranges::find(kHarmless, name, &HarmlessRow::name);
  if (row == std::end(kHarmless)) return false;
  // A value taken from a command or another variable is known only when the line runs.
  if (expands(value)) return false;
  return row->values == Values::text || value.find('/') == std::string_view::npos;
}

bool line_own_name(std::string_view name) {
  static constexpr std::string_view kBuiltinResults[] = {"REPLY", "MAPFILE", "OPTARG", "OPTIND"};
  const bool small = !name.empty() && name.front() >= 'a' && name.front() <= 'z';
  if (!small && std::ranges::find(kBuiltinResults, name) == std::end(kBuiltinResults)) return false;
  // bash's own variables of small letters are read only by an interactive shell.
  if (name == "histchars" || name == "auto_resume") return false;
  return std::getenv(std::string(name).c_str()) == nullptr;
}

}  // namespace kestrune::commands::permissions
