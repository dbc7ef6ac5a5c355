#include "commands/permissions/shell_words.h"

#include <algorithm>
#include <array>

namespace kestrune::commands::permissions {
namespace {

// Words that are grammar, not programs, when they stand where a program would.
constexpr std::array<std::string_view, 13> kReservedWords = {"!",  "{",    "}",     "if",    "then", "else", "elif",
                                                             "fi", "do",   "done",  "while", "until", "esac"};

bool is_digits(std::string_view word) {
  return !word.empty() && std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; });
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One level of reading: the whole line, or the inside of a "$(...)" or of backquotes. Reading
// a substitution pushes a frame instead of recursing, so deep nesting costs no stack.
struct Frame {
  char closer = 0;  // ')' or '`' for a substitution, 0 for the line itself
  int subshells = 0;
  bool in_double_quotes = false;  // of the enclosing text, restored when the frame closes
  ShellCommand command;
  std::string word;
  bool word_started = false;
  bool word_quoted = false;
  bool redirect_next = false;
  bool piped_next = false;
};

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) { frames_.emplace_back(); }

  std::vector<ShellCommand> read() {
    while (at_ < text_.size()) {
      if (in_double_quotes_) {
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

  void end_word() {
    Frame& f = top();
    if (!f.word_started) return;
    if (f.redirect_next) {
      f.command.redirects.push_back(std::move(f.word));
      f.redirect_next = false;
    } else if (!(f.command.words.empty() && !f.word_quoted &&
                 std::ranges::find(kReservedWords, f.word) != kReservedWords.end())) {
      f.command.words.push_back(std::move(f.word));
    }
    f.word.clear();
    f.word_started = false;
    f.word_quoted = false;
  }

  void end_command(bool pipe_follows = false) {
    end_word();
    Frame& f = top();
    f.redirect_next = false;
    if (!f.command.words.empty()) {
      f.command.piped_into = f.piped_next;
      out_.push_back(std::move(f.command));
    }
    f.command = ShellCommand{};
    f.piped_next = pipe_follows;
  }

  void open_substitution(char closer) {
    Frame inner;
    inner.closer = closer;
    inner.in_double_quotes = in_double_quotes_;
    in_double_quotes_ = false;
    frames_.push_back(std::move(inner));
  }

  void close_substitution() {
    end_command();
    in_double_quotes_ = top().in_double_quotes;
    frames_.pop_back();
    top().word += "$()";
    top().word_started = true;
  }

  // "${...}" is kept as written, braces included.
  void copy_braced() {
    int depth = 0;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      add(c);
      if (c == '{') ++depth;
      if (c == '}' && --depth == 0) return;
    }
  }

  // $'...': the escapes bash decodes there.
  void read_ansi_quoted() {
    top().word_quoted = true;
    top().word_started = true;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '\'') return;
      if (c != '\\' || at_ >= text_.size()) {
        add(c);
        continue;
      }
      const char e = text_[at_++];
      switch (e) {
        case 'n': add('\n'); break;
        case 't': add('\t'); break;
        case 'r': add('\r'); break;
        case 'a': add('\a'); break;
        case 'b': add('\b'); break;
        case 'e': case 'E': add('\x1b'); break;
        case 'f': add('\f'); break;
        case 'v': add('\v'); break;
        case 'x': {
          int value = 0, digits = 0;
          while (digits < 2 && hex_value(peek()) >= 0) value = value * 16 + hex_value(text_[at_++]), ++digits;
          if (digits == 0) {
            add('\\');
            add('x');
          } else {
            add(static_cast<char>(value));
          }
          break;
        }
        default:
          if (e >= '0' && e <= '7') {
            int value = e - '0', digits = 1;
            while (digits < 3 && peek() >= '0' && peek() <= '7') value = value * 8 + (text_[at_++] - '0'), ++digits;
            add(static_cast<char>(value));
          } else if (e == '\\' || e == '\'' || e == '"' || e == '?') {
            add(e);
          } else {
            add('\\');
            add(e);
          }
      }
    }
  }

  // "$": a substitution, a braced parameter, ANSI quoting, or the plain character.
  void read_dollar() {
    ++at_;
    if (peek() == '(') {
      ++at_;
      open_substitution(')');
    } else if (peek() == '{') {
      add('$');
      copy_braced();
    } else if (peek() == '\'' && !in_double_quotes_) {
      ++at_;
      read_ansi_quoted();
    } else {
      add('$');
    }
  }

  void read_backquote() {
    ++at_;
    if (top().closer == '`') {
      close_substitution();
    } else {
      open_substitution('`');
    }
  }

  void read_double_quoted() {
    const char c = text_[at_];
    if (c == '"') {
      in_double_quotes_ = false;
      ++at_;
    } else if (c == '\\') {
      const char next = peek(1);
      if (next == '\n') {
        at_ += 2;
      } else if (next == '$' || next == '`' || next == '"' || next == '\\') {
        add(next);
        at_ += 2;
      } else {
        add(c);
        ++at_;
      }
    } else if (c == '$') {
      read_dollar();
    } else if (c == '`') {
      read_backquote();
    } else {
      add(c);
      ++at_;
    }
  }

  // ">", ">>", ">|", ">&", "<", "<<", "<<-", "<<<", "<>", "<&", "&>", "&>>": the next word is the target.
  void read_redirection() {
    Frame& f = top();
    // "2>": a word of digits right before the operator is the descriptor, not an argument.
    if (f.word_started && !f.word_quoted && is_digits(f.word)) {
      f.word.clear();
      f.word_started = false;
    } else {
      end_word();
    }
    const char first = text_[at_++];
    while (at_ < text_.size() && (text_[at_] == '>' || text_[at_] == '<' || text_[at_] == '&' ||
                                  text_[at_] == '|' || (first == '<' && text_[at_] == '-'))) {
      if (text_[at_] == '|' && text_[at_ - 1] != '>') break;
      ++at_;
    }
    top().redirect_next = true;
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
      case ';':
        end_command();
        ++at_;
        return;
      case '&':
        if (peek(1) == '>') {
          end_word();
          ++at_;
          read_redirection();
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
        read_redirection();
        return;
      case '(':
        end_command();
        ++top().subshells;
        ++at_;
        return;
      case ')':
        ++at_;
        if (top().closer == ')' && top().subshells == 0) {
          close_substitution();
        } else {
          end_command();
          if (top().subshells > 0) --top().subshells;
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
        if (at_ < text_.size()) add(text_[at_++]);
        else add('\\');
        return;
      case '\'': {
        ++at_;
        top().word_quoted = true;
        top().word_started = true;
        const auto close = text_.find('\'', at_);
        const auto end = close == std::string_view::npos ? text_.size() : close;
        top().word.append(text_.substr(at_, end - at_));
        at_ = close == std::string_view::npos ? end : end + 1;
        return;
      }
      case '"':
        ++at_;
        top().word_quoted = true;
        top().word_started = true;
        in_double_quotes_ = true;
        return;
      case '$':
        read_dollar();
        return;
      case '`':
        read_backquote();
        return;
      default:
        break;
    }
    add(c);
    ++at_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  bool in_double_quotes_ = false;
  std::vector<Frame> frames_;
  std::vector<ShellCommand> out_;
};

}  // namespace

std::vector<ShellCommand> split_shell_commands(std::string_view text) { return Reader(text).read(); }

}  // namespace kestrune::commands::permissions
