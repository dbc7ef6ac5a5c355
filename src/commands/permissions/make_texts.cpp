#include "commands/permissions/make_texts.h"

#include <string_view>
#include <vector>

#include "commands/permissions/command_words.h"

namespace kestrune::commands::permissions {
namespace {

using command_words::in_quotes;
using command_words::option_values;
using Words = std::vector<std::string>;

// GNU make's letters that take a value (-j, -l and -O take one only glued to them).
constexpr std::string_view kMakeValueLetters = "CEfIoW";

std::string makefile_text(std::string_view text) { return "make runs the makefile text " + in_quotes(text); }

std::string makefile_file(std::string_view file) {
  if (file == "-") return "make runs the commands the makefile of its standard input may name";
  return "make runs the commands the makefile " + in_quotes(file) + " may name";
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view blanks_off(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// A make function called in a text: "$(" or "${", a name and a blank ("$(shell id)", "${eval
// x}"). A plain reference to a variable runs nothing, and the shell's own substitutions reach the
// guard's words as "$()".
bool calls_function(std::string_view text) {
  for (auto at = text.find('$'); at != std::string_view::npos; at = text.find('$', at + 1)) {
    if (at + 1 >= text.size() || (text[at + 1] != '(' && text[at + 1] != '{')) continue;
    std::size_t end = at + 2;
    while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || (text[end] >= 'A' && text[end] <= 'Z') ||
                                 text[end] == '-' || text[end] == '_'))
      ++end;
    if (end > at + 2 && end < text.size() && is_blank(text[end])) return true;
  }
  return false;
}

std::optional<std::string> flags_risk(std::string_view flags);

// A variable definition on make's command line ("NAME=VALUE", ":=", "::=", ":::=", "?=", "+=",
// "!="), which make reads as a line of makefile: "!=" runs the shell at once, a function call
// runs when the value is expanded (every command-line variable is, for the recipes'
// environment), and a name the guard cannot read may be any variable.
std::optional<std::string> definition_risk(std::string_view word) {
  const auto equals = word.find('=');
  std::size_t op = equals;
  while (op > 0 && word[op - 1] == ':') --op;
  if (op == equals && op > 0 && (word[op - 1] == '?' || word[op - 1] == '+' || word[op - 1] == '!')) --op;
  const std::string_view assign = word.substr(op, equals + 1 - op);
  const std::string_view name = blanks_off(word.substr(0, op));
  const std::string_view value = blanks_off(word.substr(equals + 1));
  if (assign == "!=" || calls_function(word) || name.find('$') != std::string_view::npos) return makefile_text(word);
  // The shell and its options every recipe runs with; what appending to them or a default makes
  // of them is left to make.
  if (name == "SHELL" || name == ".SHELLFLAGS") {
    if (assign == "+=" || assign == "?=") return makefile_text(word);
    if (name == "SHELL") return "make runs its recipes with the shell " + in_quotes(value);
    return "make runs its recipes with the shell options " + in_quotes(value) + " (.SHELLFLAGS)";
  }
  if (name == "MAKEFILES") return makefile_file(value) + " (MAKEFILES)";
  if (name == "MAKEFLAGS" || name == "GNUMAKEFLAGS") return flags_risk(value);
  return std::nullopt;
}

// make's words from the program on; `files`: whether -f is read (MAKEFLAGS does not carry it).
std::optional<std::string> words_risk(const Words& words, bool files) {
  if (auto texts = option_values(words, 1, {'E', "--eval", kMakeValueLetters}); !texts.empty())
    return makefile_text(texts.front());
  if (files) {
    for (const std::string_view name : {"--file", "--makefile"})
      for (const auto& file : option_values(words, 1, {name == "--file" ? 'f' : '\0', name, kMakeValueLetters}))
        if (file != "/dev/null") return makefile_file(file);
  }
  bool options_done = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (!options_done && word == "--") {
      options_done = true;
      continue;
    }
    if (!options_done && word.size() > 1 && word.front() == '-') continue;
    if (word.find('=') != std::string::npos)
      if (auto reason = definition_risk(word)) return reason;
  }
  return std::nullopt;
}

// MAKEFLAGS and GNUMAKEFLAGS: make's options and definitions, split at blanks a backslash does not
// escape; a first word without a dash is single letters, which take no value.
std::optional<std::string> flags_risk(std::string_view flags) {
  Words words{"make"};
  bool between = true;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    const char c = flags[i];
    if (is_blank(c)) {
      between = true;
      continue;
    }
    if (between) words.emplace_back();
    between = false;
    if (c == '\\' && i + 1 < flags.size()) {
      words.back() += flags[++i];
      continue;
    }
    words.back() += c;
  }
  if (words.size() > 1 && !words[1].starts_with('-') && words[1].find('=') == std::string::npos)
    words.erase(words.begin() + 1);
  return words_risk(words, false);
}

}  // namespace

std::optional<std::string> make_text_risk(const ProgramRun& run) {
  if (auto reason = words_risk(run.words, true)) return reason;
  // make takes these from its environment (and never SHELL).
  for (const auto& word : run.prefix) {
    const std::string_view name = command_words::assigned_name(word);
    const std::string_view value = std::string_view(word).substr(word.find('=') + 1);
    if (name == "MAKEFLAGS" || name == "GNUMAKEFLAGS")
      if (auto reason = flags_risk(value)) return reason;
    if (name == "MAKEFILES") return makefile_file(value) + " (MAKEFILES)";
  }
  return std::nullopt;
}

}  // namespace kestrune::commands::permissions
