#pragma once
// The pieces of reading one command's words that the launchers and the programs running their own
// words share: option tables, assignments, program names.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::commands::permissions::command_words {

using Words = std::vector<std::string>;
using Names = std::span<const std::string_view>;

inline constexpr std::string_view kShells[] = {"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash"};
// An option table without options that take a value.
inline constexpr std::string_view kNoValueOptions[] = {""};

bool listed(Names names, std::string_view word);

// The program a word names, without its folder.
std::string base_name(std::string_view word);

// The variable an assignment sets: "NAME=", "NAME+=", and "NAME[...]=", which bash refuses and then
// runs the command after anyway. Empty for another word.
std::string_view assigned_name(std::string_view word);
bool is_assignment(std::string_view word);

// The value the assignments among `words` give the variable `name` (the last one counts), if any does.
std::optional<std::string> assigned_value(const Words& words, std::string_view name);

// Whether one of `names` stands among the words from `from` to `to`.
bool any_listed(const Words& words, std::size_t from, std::size_t to, Names names);

// The value of a "-c TEXT" / "--command TEXT" / "--command=TEXT" option among the words from
// `from`, also as the last letter of a cluster ("-qc TEXT") or followed by its value ("-cTEXT").
std::optional<std::string> command_option(const Words& words, std::size_t from);

// The text with its ASCII letters lowered, as programs read their option and setting names.
std::string ascii_lower(std::string_view text);

// A text as a question names it, in single quotes, or as $'...' where a character of it would go
// unseen (base::quoted_text).
std::string in_quotes(std::string_view text);

// The words from `from` to `to` joined by blanks, as a shell's text.
std::string joined(const Words& words, std::size_t from, std::size_t to);

// The index of the first word after the options that start at `at`; an option listed in
// `with_value` takes the next word as its value.
std::size_t after_options(const Words& words, std::size_t at, Names with_value);

// Whether `word` ("--fo", "--fo=x") names the long option `full` ("--follow") by a beginning of
// it, as getopt and git's own parser take one. Where the beginning is another option's too the
// program refuses the word, so reading it as `full` only asks more.
bool names_long_option(std::string_view word, std::string_view full);

// One option of a program whose value the guard reads: the short letter ('\0' for none) and the
// long name ("--eval"; empty for none), taken as getopt takes them: "-E TEXT", "-ETEXT", a
// cluster ending in the letter ("-nE TEXT"), "--eval=TEXT", "--eval TEXT" and any beginning of
// the long name. `value_letters`: the program's other letters that take a value, so that a
// cluster's rest is read as theirs. `shorter`: the program's other long options that begin as
// this one does ("--checkpoint" for "--checkpoint-action"), which a word naming a beginning of
// one of them names instead (or is refused as ambiguous).
struct ValueOption {
  char letter;
  std::string_view long_name;
  std::string_view value_letters;
  Names shorter = {};
};

// Every value the option is given among the words from `from`, before "--".
Words option_values(const Words& words, std::size_t from, const ValueOption& option);

}  // namespace kestrune::commands::permissions::command_words
