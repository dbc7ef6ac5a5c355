#include "tool_shell_exec/shell_guard.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "base/ansi_quoting.h"
#include "base/fill.h"

// The reader of a command line's words as bash splits it, and of what bash would read otherwise.
namespace tool_shell_exec {

using tool_error::ToolError;

namespace {

// What bash would make of the text, so that the guard's words are not what runs.
constexpr std::string_view kGlobRefusal =
    "The shell would expand '{}' to the names of files it matches: put the word in single quotes ('*.md') to pass "
    "it as written, or name the files";
constexpr std::string_view kBraceRefusal =
    "The shell would expand the braces in '{}' into several words: write each word out, or quote the braces";
constexpr std::string_view kVariableRefusal =
    "The shell would replace '${}' by a value of its own: write the value itself, or put it in single quotes to pass "
    "it as written";
constexpr std::string_view kTildeRefusal =
    "The shell would replace '~' starting a word or a redirection's target, or after the '=' or a ':' of 'name=...' "
    "or 'name+=...', by a home folder: write the folder's path, or quote it ('~') to pass it as written";
constexpr std::string_view kCommandRefusal =
    "The shell would run what '{}' opens as a command of its own: quote it to pass it as written";
constexpr std::string_view kRedirectionRefusal =
    "The shell would read '{}' inside a word as a redirection and take it out of the program's words: put a blank "
    "before it, or quote it to pass it as written";

// After "$", what bash reads as a parameter, a special parameter, "${", "$(" or the old "$[".
bool starts_expansion(char next) {
  const auto byte = static_cast<unsigned char>(next);
  return std::isalnum(byte) || next == '_' || std::string_view("@*#?-$!{([").find(next) != std::string_view::npos;
}

// The parameter's name as written from `at`, just past its "$": a name, or the one character.
std::string_view parameter_at(std::string_view command, std::size_t at) {
  std::size_t end = at + 1;
  if (std::isalpha(static_cast<unsigned char>(command[at])) || command[at] == '_')
    while (end < command.size() && (std::isalnum(static_cast<unsigned char>(command[end])) || command[end] == '_'))
      ++end;
  return command.substr(at, end - at);
}

// What stands before the "=" of a word bash takes for an assignment ("name=...", "name+=..."),
// where a "~" after the "=" or a ":" is a home.
bool names_assignment(std::string_view text) {
  if (text.ends_with('+')) text.remove_suffix(1);
  if (text.empty() || std::isdigit(static_cast<unsigned char>(text.front()))) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// A "{" that opens a list or a sequence: a "," or ".." before a "}" later in the word. Quoted
// characters count as well: the word is refused a little more often than bash expands it, never less.
bool opens_brace_expansion(std::string_view rest) {
  const auto close = rest.rfind('}');
  if (close == std::string_view::npos) return false;
  const auto inside = rest.substr(0, close);
  return inside.find(',') != std::string_view::npos || inside.find("..") != std::string_view::npos;
}

}  // namespace

tool_error::ToolResult<ProgramWords> program_words(std::string_view command, std::span<const std::string> args) {
  ProgramWords split;
  std::string word;
  bool in_word = false;  // a word is begun, even by quotes that hold nothing
  bool quoted = false;
  std::optional<std::size_t> brace_at;  // where the word's first unquoted "{" is
  bool assigning = false;               // the word began "name=" or "name+=", unquoted
  char last_plain = '\0';               // the last character outside quotes, when it was the last one
  bool redirecting = false;             // the word is "[n]>" or "[n]<", and its target where it follows
  std::size_t operator_end = 0;         // where the redirection's operator ends in `word`
  bool target_next = false;             // the word before was an operator alone: this one is its target
  const auto expands = [&](std::string_view refusal, std::string_view what) {
    if (!split.shell_refusal) split.shell_refusal = kestrune::base::fill(refusal, what);
  };
  const auto end_word = [&] {
    if (brace_at && opens_brace_expansion(std::string_view(word).substr(*brace_at + 1)))
      expands(kBraceRefusal, word);
    brace_at.reset();
    assigning = false;
    last_plain = '\0';
    const bool redirection = redirecting;
    redirecting = false;
    if (!in_word) return;
    split.redirection.push_back(redirection || target_next);
    target_next = redirection && word.size() == operator_end;
    split.words.push_back(std::move(word));
    split.quoted.push_back(quoted);
    word.clear();
    in_word = quoted = false;
  };
  const auto unterminated = [](char quote) {
    return std::unexpected(ToolError::invalid_input("Unterminated quote (" + std::string(1, quote) +
                                                    ") in the command: close it, or pass the word in the args list"));
  };
  // From just past an opening double quote: the text up to the closing one, with a backslash
  // taking only "$", "`", "\"" and "\" as itself; `at` ends on the closing quote. Variables and
  // commands are still the shell's in there.
  const auto double_quoted = [&](std::size_t& at) -> bool {
    for (; at < command.size() && command[at] != '"'; ++at) {
      if (command[at] == '\\' && at + 1 < command.size() &&
          std::string_view("$`\"\\").find(command[at + 1]) != std::string_view::npos) {
        ++at;
      } else if (command[at] == '$' && at + 1 < command.size() && starts_expansion(command[at + 1])) {
        expands(kVariableRefusal, parameter_at(command, at + 1));
      } else if (command[at] == '`') {
        expands(kCommandRefusal, "`");
      }
      word += command[at];
    }
    return at < command.size();
  };
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    const char next = i + 1 < command.size() ? command[i + 1] : '\0';
    const char before = last_plain;
    last_plain = '\0';
    // A line break ends the word as well: the patterns refuse it, and the program it follows is
    // the one judged first.
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      end_word();
    } else if (c == '#' && !in_word) {
      break;  // a comment to the end of the line
    } else if (c == '$' && next == '\'') {
      // bash finds the closing quote first, a backslash keeping the next character in, then
      // decodes the escapes. One whose bytes bash takes from the locale, or keeps as written
      // where another version may not, is refused: the word would not be known exactly.
      std::size_t close = i + 2;
      while (close < command.size() && command[close] != '\'') close += command[close] == '\\' ? 2 : 1;
      if (close >= command.size()) return unterminated('\'');
      bool unsure = false;
      word += kestrune::base::decode_ansi_quoted(command.substr(i + 2, close - i - 2), unsure);
      if (unsure)
        return std::unexpected(ToolError::invalid_input(
            "Escape in $'...' that bash reads by the locale or keeps as written: write the characters themselves, "
            "or pass the word in the args list"));
      in_word = quoted = true;
      i = close;
    } else if (c == '\'') {
      const auto close = command.find('\'', i + 1);
      if (close == std::string_view::npos) return unterminated('\'');
      word.append(command.substr(i + 1, close - i - 1));
      in_word = quoted = true;
      i = close;
    } else if (c == '"' || (c == '$' && next == '"')) {
      // $"..." is a double-quoted text that bash looks up in the message catalogue $TEXTDOMAIN
      // names; where there is none, it stays the text itself.
      std::size_t at = i + (c == '$' ? 2 : 1);
      if (!double_quoted(at)) return unterminated('"');
      in_word = quoted = true;
      i = at;
    } else if (c == '\\') {
      // A backslash that ends the line stands for itself.
      if (i + 1 < command.size()) ++i;
      word += command[i];
      in_word = quoted = true;
    } else {
      const bool operator_char = c == '<' || c == '>';
      bool starts_operator = false;
      if (operator_char && !(redirecting && operator_end == word.size())) {
        // "2>x" and ">x" are redirections; "a>b" is the word "a" and a redirection to bash.
        if (!in_word || (!quoted && word.find_first_not_of("0123456789") == std::string::npos))
          redirecting = starts_operator = true;
        else
          expands(kRedirectionRefusal, std::string_view(&c, 1));
      }
      if (c == '*' || c == '?' || c == '[') {
        expands(kGlobRefusal, std::string_view(&c, 1));
      } else if (c == '{' && !brace_at) {
        brace_at = word.size();
      } else if (c == '~' && (!in_word || (assigning && (before == '=' || before == ':')) ||
                              (redirecting && before != '\0' && operator_end == word.size()))) {
        // A redirection's target is a word of bash's own, expanded from its start: right after
        // the operator, with no quote between.
        expands(kTildeRefusal, "");
      } else if (c == '$' && starts_expansion(next)) {
        expands(kVariableRefusal, parameter_at(command, i + 1));
      } else if (c == '`' || c == '(') {
        expands(kCommandRefusal, std::string_view(&c, 1));
      } else if (c == '=' && !quoted && !assigning && names_assignment(word)) {
        assigning = true;
      }
      word += c;
      in_word = true;
      last_plain = c;
      // The operator runs on over "<", ">", "|" and "&" (">>", "<>", ">|").
      if (redirecting && (starts_operator || (operator_end + 1 == word.size() &&
                                              std::string_view("<>|&").find(c) != std::string_view::npos)))
        operator_end = word.size();
    }
  }
  end_word();
  for (const auto& arg : args) {
    split.words.push_back(arg);
    split.quoted.push_back(true);
    split.redirection.push_back(false);
  }
  return split;
}

}  // namespace tool_shell_exec
