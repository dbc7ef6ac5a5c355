#include "commands/permissions/shell_words.h"

#include <algorithm>
#include <array>

#include "base/ansi_quoting.h"

namespace kestrune::commands::permissions {
namespace {

// Words that are grammar, not programs, when they stand where a program would.
constexpr std::array<std::string_view, 13> kReservedWords = {"!",  "{",    "}",     "if",    "then", "else", "elif",
                                                             "fi", "do",   "done",  "while", "until", "esac"};

// bash's reserved words the reader does not follow where they start a command: a case's
// patterns and commands, a function's body (run where it is called, not where it stands), a
// coprocess (which sets variables of its own). The others it reads: "!", "{", "}", "if", "then",
// "else", "elif", "fi", "do", "done", "while", "until" as grammar around commands it reads; "for"
// and "select" as loops setting their variable; "time" as a launcher; "[[" as a test.
constexpr std::string_view kUnfollowedReservedWords[] = {"case", "coproc", "function", "in"};

bool is_digits(std::string_view word) {
  return !word.empty() && std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; });
}

// Quoted, these keep their meaning in bash while the reader, which hands on the word without its
// quotes, would read them as brace or glob syntax once the word expands.
constexpr std::string_view kPatternChars = "*?[]{},\\";
// Inside a bracket expression these change its meaning when unquoted.
constexpr std::string_view kBracketChars = "-!^";

// One level of reading: the whole line, or the inside of a "$(...)". Reading a substitution
// pushes a frame instead of recursing, so deep nesting costs no stack (backquotes, which nest
// only through ever more backslashes, are read by a reader of their own).
struct Frame {
  char closer = 0;  // ')' for a substitution, 0 for the line itself
  std::string_view marker;  // what the substitution leaves in the enclosing word: "$()", "<()", ">()"
  int subshells = 0;
  bool in_double_quotes = false;  // of the enclosing text, restored when the frame closes
  ShellCommand command;
  std::string word;
  bool word_started = false;
  bool word_quoted = false;
  bool word_expands = false;
  bool word_unreadable = false;
  bool word_quoted_pattern = false;  // a quoted character of kPatternChars
  bool word_quoted_bracket = false;  // a quoted character of kBracketChars
  bool word_bracket = false;         // an unquoted "["
  bool word_empty_quotes = false;    // quotes with nothing inside, which keep an empty word bash makes
  std::size_t quote_from = 0;        // where the open double quote began in the word
  bool word_assigns = false;         // written as an assignment so far: a "~" after "=" or ":" expands
  // Inside "${...}": one for each open, whether a double quote is open inside it; where the
  // outermost began in the word and whether it stands outside double quotes.
  std::vector<bool> braces;
  std::size_t brace_from = 0;
  bool brace_unquoted = false;
  bool redirect_next = false;
  std::string redirect_op;
  std::string redirect_variable;  // "{NAME}" right before the operator
  bool piped_next = false;
  bool arithmetic = false;  // the inside of a "$((...))"
  // The depths of subshells at which the "((...))" commands open so far begin: inside them the
  // words are an arithmetic expression's.
  std::vector<int> arithmetic_from;
};

bool is_name_char(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// "{NAME}" written right before a redirection operator: bash opens a new descriptor and stores
// its number in NAME, and the word is no argument.
bool names_descriptor_variable(std::string_view word) {
  if (word.size() < 3 || word.front() != '{' || word.back() != '}') return false;
  const std::string_view name = word.substr(1, word.size() - 2);
  return !(name.front() >= '0' && name.front() <= '9') && std::ranges::all_of(name, is_name_char);
}

// "NAME" or "NAME+" in front of an "=": the word is written as an assignment.
bool names_variable(std::string_view text) {
  if (text.ends_with('+')) text.remove_suffix(1);
  return !text.empty() && !(text.front() >= '0' && text.front() <= '9') && std::ranges::all_of(text, is_name_char);
}

constexpr auto kNone = std::string_view::npos;

// "${NAME}": a variable's value and nothing else (but $IFS, which splits the word).
bool plain_variable(std::string_view text) {
  if (!text.starts_with("${") || !text.ends_with('}') || text.size() < 4) return false;
  const std::string_view name = text.substr(2, text.size() - 3);
  return name != "IFS" && !(name.front() >= '0' && name.front() <= '9') && std::ranges::all_of(name, is_name_char);
}

// Here-documents in substitutions in here-documents, backquotes in backquotes: past this depth a
// text is not read for commands, and its command counts as one whose words cannot be read.
constexpr int kDeepestBody = 8;

class Reader {
 public:
  // `body`: the text is a here-document's body, where quotes are plain characters and only the
  // substitutions are commands.
  explicit Reader(std::string_view text, bool body = false, int depth = 0)
      : text_(text), body_(body), depth_(depth), in_double_quotes_(body) {
    frames_.emplace_back();
  }

  std::vector<ShellCommand> read() {
    while (at_ < text_.size()) {
      if (!top().braces.empty()) {
        read_braced();
      } else if (in_double_quotes_) {
        read_double_quoted();
      } else {
        read_plain();
      }
    }
    while (!frames_.empty()) {
      end_command();
      frames_.pop_back();
    }
    return std::move(out_);
  }

 private:
  Frame& top() { return frames_.back(); }
  char peek(std::size_t ahead = 0) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }

  void add(char c) {
    top().word += c;
    top().word_started = true;
  }

  // Characters the shell takes as they are: quoted, escaped, or decoded from "$'...'".
  void add_quoted(std::string_view chars) {
    Frame& f = top();
    f.word.append(chars);
    f.word_started = true;
    if (chars.find_first_of(kPatternChars) != std::string_view::npos) f.word_quoted_pattern = true;
    if (chars.find_first_of(kBracketChars) != std::string_view::npos) f.word_quoted_bracket = true;
  }

  // A character outside quotes.
  void add_plain(char c) {
    Frame& f = top();
    // In a word written as an assignment ("x=~/a", "x=a:~/b") bash expands a "~" after the "="
    // or a ":", which the reader keeps as it is.
    if (c == '~' && f.word_assigns && !f.word.empty() && (f.word.back() == '=' || f.word.back() == ':'))
      f.word_unreadable = true;
    if (c == '=' && !f.word_assigns && !f.word_quoted && names_variable(f.word)) f.word_assigns = true;
    if (c == '[') f.word_bracket = true;
    add(c);
  }

  void end_word() {
    Frame& f = top();
    if (!f.word_started) return;
    const bool unreadable =
        f.word_unreadable || (f.word_expands && (f.word_quoted_pattern || f.word_empty_quotes ||
                                                 (f.word_bracket && f.word_quoted_bracket)));
    // "for NAME do ...", "select NAME do ...": the "do" right after the name is bash's word, and
    // the list of the loop starts after it.
    const bool loop_do = !f.word_quoted && f.word == "do" && f.command.words.size() == 2 &&
                         !f.command.marks[0].quoted && (f.command.words[0] == "for" || f.command.words[0] == "select");
    if (f.redirect_next) {
      const bool quoted = f.word_quoted;
      f.command.redirects.push_back({std::move(f.redirect_op), std::move(f.word), {}, unreadable,
                                     std::move(f.redirect_variable)});
      f.redirect_op.clear();
      f.redirect_variable.clear();
      f.redirect_next = false;
      Redirection& added = f.command.redirects.back();
      if (added.op == "<<" || added.op == "<<-") read_heredoc(added, quoted);
    } else if (loop_do) {
      clear_word();
      finish_command();
      return;
    } else if (!(f.command.words.empty() && !f.word_quoted &&
                 std::ranges::find(kReservedWords, f.word) != kReservedWords.end())) {
      if (f.command.words.empty() && !f.word_quoted && f.command.unmodelled.empty() &&
          std::ranges::find(kUnfollowedReservedWords, f.word) != std::end(kUnfollowedReservedWords))
        f.command.unmodelled = "the bash keyword '" + f.word + "'";
      f.command.words.push_back(std::move(f.word));
      f.command.marks.push_back({f.word_quoted, f.word_expands, unreadable});
    }
    clear_word();
  }

  void clear_word() {
    Frame& f = top();
    f.word.clear();
    f.word_started = false;
    f.word_quoted = false;
    f.word_expands = false;
    f.word_unreadable = false;
    f.word_quoted_pattern = false;
    f.word_quoted_bracket = false;
    f.word_bracket = false;
    f.word_empty_quotes = false;
    f.word_assigns = false;
  }

  void end_command(bool pipe_follows = false) {
    end_word();
    finish_command(pipe_follows);
  }

  void finish_command(bool pipe_follows = false) {
    Frame& f = top();
    f.redirect_next = false;
    f.redirect_op.clear();
    f.redirect_variable.clear();
    f.command.arithmetic = f.arithmetic || (!f.arithmetic_from.empty() && f.subshells > f.arithmetic_from.back());
    if (!f.command.words.empty() && !(body_ && frames_.size() == 1)) {
      f.command.piped_into = f.piped_next;
      out_.push_back(std::move(f.command));
    }
    f.command = ShellCommand{};
    f.piped_next = pipe_follows;
  }

  void open_substitution(char closer, std::string_view marker = "$()") {
    Frame inner;
    inner.closer = closer;
    inner.marker = marker;
    inner.in_double_quotes = in_double_quotes_;
    in_double_quotes_ = false;
    frames_.push_back(std::move(inner));
  }

  void close_substitution() {
    end_command();
    in_double_quotes_ = top().in_double_quotes;
    const std::string_view marker = top().marker;
    frames_.pop_back();
    top().word += marker;
    top().word_started = true;
  }

  // "${...}" is kept as written, braces included; it ends where bash ends it (quotes and nested
  // "${" taken into account), and the substitutions in it are commands.
  void read_braced() {
    Frame& f = top();
    const char c = text_[at_];
    if (c == '\\') {
      add(c);
      if (at_ + 1 < text_.size()) add(text_[at_ + 1]);
      at_ += 2;
    } else if (c == '\'' && !f.braces.back()) {
      const auto close = text_.find('\'', at_ + 1);
      const auto end = close == kNone ? text_.size() : close + 1;
      f.word.append(text_.substr(at_, end - at_));
      at_ = end;
    } else if (c == '"') {
      f.braces.back() = !f.braces.back();
      add(c);
      ++at_;
    } else if (c == '$' && peek(1) == '(') {
      at_ += 2;
      open_substitution(')');
    } else if (c == '$' && peek(1) == '{') {
      f.braces.push_back(false);
      f.word += "${";
      at_ += 2;
    } else if (c == '`') {
      read_backquote();
    } else {
      add(c);
      ++at_;
      if (c != '}' || f.braces.back()) return;
      f.braces.pop_back();
      // "${NAME}" only expands a variable, as "$NAME" does; the other forms may do more.
      if (f.braces.empty() && f.brace_unquoted && !plain_variable(std::string_view(f.word).substr(f.brace_from)))
        f.command.unreadable_expansion = true;
    }
  }

  // $'...': bash finds its end first (a backslash keeps the next character in), then decodes it.
  void read_ansi_quoted() {
    std::size_t end = at_;
    while (end < text_.size() && text_[end] != '\'') end += text_[end] == '\\' ? 2 : 1;
    end = std::min(end, text_.size());
    bool unsure = false;
    const std::string decoded = base::decode_ansi_quoted(text_.substr(at_, end - at_), unsure);
    at_ = end < text_.size() ? end + 1 : end;
    Frame& f = top();
    f.word_quoted = true;
    f.word_started = true;
    if (unsure) f.word_unreadable = true;
    if (decoded.empty()) f.word_empty_quotes = true;
    add_quoted(decoded);
  }

  // "$": a substitution, a braced parameter, ANSI quoting, or the plain character.
  void read_dollar() {
    ++at_;
    if (peek() == '(') {
      ++at_;
      const bool arithmetic = peek() == '(';
      open_substitution(')');
      top().arithmetic = arithmetic;
    } else if (peek() == '{') {
      Frame& f = top();
      f.brace_from = f.word.size();
      f.brace_unquoted = !in_double_quotes_;
      f.braces.assign(1, false);
      add('$');
      add('{');
      ++at_;
    } else if (peek() == '\'' && !in_double_quotes_) {
      ++at_;
      read_ansi_quoted();
    } else if (peek() == '"' && !in_double_quotes_) {
      // $"...": double quotes whose text the locale's message catalogue may replace.
      ++at_;
      top().word_quoted = true;
      top().word_started = true;
      top().word_unreadable = true;
      top().quote_from = top().word.size();
      in_double_quotes_ = true;
    } else {
      // Unquoted, $IFS splits the word where the line shows none.
      if (!in_double_quotes_ && text_.substr(at_, 3) == "IFS" && !is_name_char(peek(3)))
        top().command.unreadable_expansion = true;
      add('$');
    }
  }

  // `...`: bash finds the closing backquote first, taking "\\$", "\\`" and "\\\\" (and in double
  // quotes "\\\"") as the character alone, then reads the text as commands of their own.
  void read_backquote() {
    ++at_;
    std::string inner;
    while (at_ < text_.size() && text_[at_] != '`') {
      const char c = text_[at_++];
      if (c == '\\' && at_ < text_.size()) {
        const char next = text_[at_];
        if (next == '$' || next == '`' || next == '\\' || (next == '"' && (in_double_quotes_ || (!top().braces.empty() && top().braces.back())))) {
          inner += next;
          ++at_;
          continue;
        }
      }
      inner += c;
    }
    if (at_ < text_.size()) ++at_;
    if (depth_ >= kDeepestBody) {
      top().command.unreadable_expansion = true;
    } else {
      for (auto& command : Reader(inner, false, depth_ + 1).read()) out_.push_back(std::move(command));
    }
    top().word += "$()";
    top().word_started = true;
  }

  void read_double_quoted() {
    const char c = text_[at_];
    if (c == '"' && body_ && frames_.size() == 1) {
      add(c);
      ++at_;
    } else if (c == '"') {
      if (top().word.size() == top().quote_from) top().word_empty_quotes = true;
      in_double_quotes_ = false;
      ++at_;
    } else if (c == '\\') {
      const char next = peek(1);
      if (next == '\n') {
        at_ += 2;
      } else if (next == '$' || next == '`' || next == '"' || next == '\\') {
        add_quoted(text_.substr(at_ + 1, 1));
        at_ += 2;
      } else {
        add_quoted(text_.substr(at_, 1));
        ++at_;
      }
    } else if (c == '$') {
      read_dollar();
    } else if (c == '`') {
      read_backquote();
    } else {
      add_quoted(text_.substr(at_, 1));
      ++at_;
    }
  }

  // ">", ">>", ">|", ">&", "<", "<<", "<<-", "<<<", "<>", "<&", "&>", "&>>": the next word is the target.
  void read_redirection(bool ampersand = false) {
    Frame& f = top();
    // "2>": a word of digits right before the operator is the descriptor, not an argument.
    if (f.word_started && !f.word_quoted && is_digits(f.word)) {
      f.word.clear();
      f.word_started = false;
    } else if (f.word_started && !f.word_quoted && names_descriptor_variable(f.word)) {
      std::string variable = f.word.substr(1, f.word.size() - 2);
      clear_word();
      top().redirect_variable = std::move(variable);
    } else {
      end_word();
    }
    const std::size_t start = at_;
    const char first = text_[at_++];
    while (at_ < text_.size() && (text_[at_] == '>' || text_[at_] == '<' || text_[at_] == '&' ||
                                  text_[at_] == '|' || (first == '<' && text_[at_] == '-'))) {
      if (text_[at_] == '|' && text_[at_ - 1] != '>') break;
      ++at_;
    }
    top().redirect_next = true;
    top().redirect_op = (ampersand ? "&" : "") + std::string(text_.substr(start, at_ - start));
  }

  // The body runs from the line after the operator's to the delimiter's line; the reader jumps
  // over it when it reaches the end of the operator's line. Several on one line follow each other.
  void read_heredoc(Redirection& redirection, bool quoted) {
    std::size_t from = heredoc_end_;
    if (from == kNone) {
      const auto line_end = text_.find('\n', at_);
      if (line_end == kNone) return;
      heredoc_line_end_ = line_end;
      from = line_end + 1;
    }
    const bool strip_tabs = redirection.op == "<<-";
    std::size_t at = from;
    while (at < text_.size()) {
      const auto end = std::min(text_.find('\n', at), text_.size());
      std::string_view line = text_.substr(at, end - at);
      at = end == text_.size() ? end : end + 1;
      if (strip_tabs)
        while (!line.empty() && line.front() == '\t') line.remove_prefix(1);
      if (line == redirection.target) break;
      redirection.body.append(line);
      redirection.body += '\n';
    }
    heredoc_end_ = at;
    if (quoted) return;
    redirection.expanded_body = true;
    if (depth_ >= kDeepestBody) {
      top().command.unreadable_expansion = true;
      return;
    }
    // With the delimiter unquoted the shell expands the body: its substitutions run.
    for (auto& command : Reader(redirection.body, true, depth_ + 1).read()) out_.push_back(std::move(command));
  }

  void read_plain() {
    const char c = text_[at_];
    switch (c) {
      case ' ':
      case '\t':
        end_word();
        ++at_;
        return;
      case '\n':
        end_word();  // a delimiter that ends here registers its here-document first
        if (heredoc_line_end_ != kNone && at_ >= heredoc_line_end_) {
          end_command();
          at_ = heredoc_end_;
          heredoc_line_end_ = heredoc_end_ = kNone;
          return;
        }
        [[fallthrough]];
      case ';':
        end_command();
        ++at_;
        return;
      case '&':
        if (peek(1) == '>') {
          end_word();
          ++at_;
          read_redirection(true);
          return;
        }
        end_command();
        at_ += peek(1) == '&' ? 2 : 1;
        return;
      case '|':
        if (peek(1) == '|') {
          end_command();
          at_ += 2;
        } else {
          end_command(true);
          at_ += peek(1) == '&' ? 2 : 1;
        }
        return;
      case '<':
      case '>':
        if (peek(1) == '(') {
          // A process substitution: its commands run, the word gets a file name.
          at_ += 2;
          top().word_started = true;
          open_substitution(')', c == '<' ? "<()" : ">()");
          return;
        }
        read_redirection();
        return;
      case '(': {
        // "NAME=(": an array assignment, whose words the reader would take for a subshell's;
        // "NAME ()" where a command starts: a function definition.
        Frame& f = top();
        std::size_t next = at_ + 1;
        while (next < text_.size() && (text_[next] == ' ' || text_[next] == '\t')) ++next;
        const bool one_word = f.word_started ? f.command.words.empty() : f.command.words.size() == 1;
        if (f.word_started && !f.word_quoted && f.word_assigns && f.word.ends_with('='))
          f.command.unmodelled = "an array assignment";
        else if (one_word && next < text_.size() && text_[next] == ')' && peek(1) != '(')
          f.command.unmodelled = "a function definition";
        end_command();
        // "((" where a command starts: an arithmetic command, up to its "))".
        if (peek(1) == '(') {
          top().arithmetic_from.push_back(top().subshells);
          top().subshells += 2;
          at_ += 2;
          return;
        }
        ++top().subshells;
        ++at_;
        return;
      }
      case ')':
        ++at_;
        if (top().closer == ')' && top().subshells == 0) {
          close_substitution();
        } else {
          end_command();
          if (top().subshells > 0) --top().subshells;
          if (!top().arithmetic_from.empty() && top().subshells <= top().arithmetic_from.back())
            top().arithmetic_from.pop_back();
        }
        return;
      case '#':
        if (!top().word_started) {
          while (at_ < text_.size() && text_[at_] != '\n') ++at_;
          return;
        }
        break;
      case '\\':
        if (peek(1) == '\n') {
          at_ += 2;
          return;
        }
        ++at_;
        top().word_quoted = true;
        if (at_ < text_.size()) {
          add_quoted(text_.substr(at_++, 1));
        } else {
          // bash keeps a backslash that ends the text, or drops it when the text has more lines.
          add('\\');
          top().word_unreadable = true;
        }
        return;
      case '\'': {
        ++at_;
        top().word_quoted = true;
        top().word_started = true;
        const auto close = text_.find('\'', at_);
        const auto end = close == std::string_view::npos ? text_.size() : close;
        if (end == at_) top().word_empty_quotes = true;
        add_quoted(text_.substr(at_, end - at_));
        at_ = close == std::string_view::npos ? end : end + 1;
        return;
      }
      case '"':
        ++at_;
        top().word_quoted = true;
        top().word_started = true;
        top().quote_from = top().word.size();
        in_double_quotes_ = true;
        return;
      case '$':
        read_dollar();
        return;
      case '`':
        read_backquote();
        return;
      case '*':
      case '?':
      case '[':
      case '{':
        top().word_expands = true;
        break;
      default:
        break;
    }
    add_plain(c);
    ++at_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  bool body_ = false;
  int depth_ = 0;
  bool in_double_quotes_ = false;
  std::size_t heredoc_line_end_ = kNone;  // the line break after which here-document bodies start
  std::size_t heredoc_end_ = kNone;       // where the last body read so far ends
  std::vector<Frame> frames_;
  std::vector<ShellCommand> out_;
};

}  // namespace

bool writes_file(const Redirection& redirection) {
  const std::string_view op = redirection.op;
  if (op.starts_with('<') && op != "<>") return false;
  const std::string_view target = redirection.target;
  // ">&2", "2>&1", ">&-": a copy of a descriptor.
  if (op == ">&" && (is_digits(target) || target == "-")) return false;
  static constexpr std::string_view kStreams[] = {"/dev/null", "/dev/stdout", "/dev/stderr", "/dev/tty"};
  return std::ranges::find(kStreams, target) == std::end(kStreams);
}

bool feeds_text(const Redirection& redirection) {
  return redirection.op == "<<" || redirection.op == "<<-" || redirection.op == "<<<";
}

std::vector<ShellCommand> split_shell_commands(std::string_view text) { return Reader(text).read(); }

std::vector<ShellCommand> split_expanded_text(std::string_view text) { return Reader(text, true).read(); }

}  // namespace kestrune::commands::permissions
