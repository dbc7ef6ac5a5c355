#include "commands/permissions/sed_scripts.h"

#include <algorithm>
#include <optional>

namespace kestrune::commands::permissions {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A script read command by command as GNU sed compiles it. `failed`: something the reader does
// not know exactly; the texts found before it are kept.
class SedReader {
 public:
  explicit SedReader(std::string_view script) : s_(script) {}

  // False when the script is not read exactly, or runs text made from its input.
  bool read(std::vector<std::string>& texts, std::vector<std::string>& files) {
    const bool exact = read_commands(texts, files);
    return exact && !from_input_;
  }

  // Whether what was read runs text made from its input.
  bool runs_input() const { return from_input_; }

 private:
  bool read_commands(std::vector<std::string>& texts, std::vector<std::string>& files) {
    int depth = 0;
    while (!failed_) {
      while (!end() && (s_[at_] == ';' || is_space(s_[at_]))) ++at_;
      if (end()) break;
      if (!address()) break;
      blanks();
      if (peek() == ',') {
        ++at_;
        blanks();
        if (!second_address()) break;
      }
      blanks();
      if (peek() == '!') {
        ++at_;
        blanks();
      }
      if (end()) return false;
      const char c = s_[at_++];
      switch (c) {
        case '{': ++depth; break;
        case '}':
          if (--depth < 0) return false;
          end_of_command();
          break;
        case '#': to_line_end(); break;
        case ':': case 'b': case 't': case 'T': case 'v': label(); break;
        case 'a': case 'i': case 'c': text(); break;
        case 'r': case 'R': case 'w': case 'W': file_name(files); break;
        case 'e': command_text(texts); break;
        case 's': substitution(texts, files); break;
        case 'y':
          if (delimited(delimiter()) && delimited(last_delimiter_)) end_of_command();
          break;
        case 'q': case 'Q': case 'l': case 'L':
          blanks();
          while (is_digit(peek())) ++at_;
          end_of_command();
          break;
        case '=': case 'd': case 'D': case 'F': case 'g': case 'G': case 'h': case 'H': case 'n': case 'N':
        case 'p': case 'P': case 'x': case 'z':
          end_of_command();
          break;
        default: return false;
      }
    }
    return !failed_ && depth == 0;
  }

  static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
  bool end() const { return at_ >= s_.size(); }
  char peek() const { return end() ? '\0' : s_[at_]; }
  void blanks() {
    while (!end() && (s_[at_] == ' ' || s_[at_] == '\t')) ++at_;
  }
  void fail() { failed_ = true; }
  void to_line_end() {
    while (!end() && s_[at_] != '\n') ++at_;
  }

  // After a command: blanks, then ";", a line break, the end, or a "}" or "#" read next.
  void end_of_command() {
    blanks();
    if (end() || peek() == '}' || peek() == '#') return;
    if (peek() == ';' || peek() == '\n') {
      ++at_;
      return;
    }
    fail();
  }

  // The file of "r", "w" and the like: from the first non-blank to the end of the line. sed's own
  // names for its standard streams name no file.
  void file_name(std::vector<std::string>& files) {
    blanks();
    const std::size_t from = at_;
    to_line_end();
    const std::string_view name = s_.substr(from, at_ - from);
    if (!name.empty() && name != "/dev/stdout" && name != "/dev/stderr" && name != "/dev/stdin") files.emplace_back(name);
  }

  // A regular expression up to `delim`, a backslash taking the next character and a bracket
  // expression its own characters.
  bool regex(char delim) {
    while (!end()) {
      const char c = s_[at_++];
      if (c == delim) return true;
      if (c == '\n') break;
      if (c == '\\') {
        if (end()) break;
        ++at_;
      } else if (c == '[' && !bracket()) {
        break;
      }
    }
    fail();
    return false;
  }

  // The rest of "[...]" after its "[": "^" and a first "]" are its own, "[:", "[." and "[=" run to
  // their closing pair.
  bool bracket() {
    if (peek() == '^') ++at_;
    if (peek() == ']') ++at_;
    while (!end()) {
      const char c = s_[at_++];
      if (c == '\n') return false;
      if (c == ']') return true;
      if (c == '[' && (peek() == ':' || peek() == '.' || peek() == '=')) {
        const char kind = s_[at_++];
        const auto close = s_.find(std::string{kind, ']'}, at_);
        if (close == std::string_view::npos || s_.substr(at_, close - at_).find('\n') != std::string_view::npos)
          return false;
        at_ = close + 2;
      }
    }
    return false;
  }

  // The text up to `delim` (a replacement, y's sets), a backslash taking the next character.
  bool delimited(char delim, std::string* text = nullptr) {
    if (delim == '\0') return false;
    const std::size_t from = at_;
    while (!end()) {
      const char c = s_[at_++];
      if (c == delim) {
        if (text) *text = std::string(s_.substr(from, at_ - 1 - from));
        return true;
      }
      if (c == '\n') break;
      if (c == '\\') {
        if (end()) break;
        ++at_;
      }
    }
    fail();
    return false;
  }

  // The delimiter of "s" and "y": any character but a line break or backslash (a bracket's would
  // take the reading of bracket expressions out of the reader's hands).
  char delimiter() {
    if (end() || s_[at_] == '\n' || s_[at_] == '\\' || s_[at_] == '[' || s_[at_] == ']') {
      fail();
      return '\0';
    }
    last_delimiter_ = s_[at_++];
    return last_delimiter_;
  }

  // A line number (with "~STEP"), "$", "/RE/" or "\cREc" with the flags I and M; or none.
  bool address() {
    const char c = peek();
    if (c == '/' || c == '\\') {
      ++at_;
      char delim = '/';
      if (c == '\\') {
        if (end() || s_[at_] == '\n' || s_[at_] == '\\') {
          fail();
          return false;
        }
        delim = s_[at_++];
      }
      if (!regex(delim)) return false;
      for (;;) {
        blanks();
        if (peek() != 'I' && peek() != 'M') break;
        ++at_;
      }
      return true;
    }
    if (is_digit(c)) {
      while (is_digit(peek())) ++at_;
      blanks();
      if (peek() == '~') {
        ++at_;
        blanks();
        while (is_digit(peek())) ++at_;
      }
      return true;
    }
    if (c == '$') ++at_;
    return true;
  }

  // After ",": an address, or "+N" / "~N".
  bool second_address() {
    if (peek() == '+' || peek() == '~') {
      ++at_;
      blanks();
      if (!is_digit(peek())) {
        fail();
        return false;
      }
      while (is_digit(peek())) ++at_;
      return true;
    }
    const std::size_t before = at_;
    if (!address()) return false;
    if (at_ == before) fail();
    return !failed_;
  }

  // A label of ":", "b", "t", "T" (or v's version): up to ";" or a blank.
  void label() {
    blanks();
    while (!end() && s_[at_] != ';' && !is_space(s_[at_])) {
      if (s_[at_] == '}' || s_[at_] == '#') {
        fail();
        return;
      }
      ++at_;
    }
    end_of_command();
  }

  // The text of "a", "i" and "c": to the end of a line that no backslash continues.
  void text() {
    blanks();
    if (peek() == '\\') {
      ++at_;
      if (peek() == '\n') ++at_;
    }
    while (!end()) {
      const char c = s_[at_++];
      if (c == '\n') return;
      if (c == '\\' && !end()) ++at_;
    }
  }

  // "e COMMAND" to the end of its line; "e" alone runs the line sed holds.
  void command_text(std::vector<std::string>& texts) {
    blanks();
    const std::size_t from = at_;
    to_line_end();
    std::string_view command = s_.substr(from, at_ - from);
    while (!command.empty() && is_space(command.back())) command.remove_suffix(1);
    if (command.empty()) {
      from_input_ = true;
      return;
    }
    texts.emplace_back(command);
    // sed's own escapes in the text, or a backslash that continues it on the next line.
    if (command.find('\\') != std::string_view::npos) fail();
  }

  void substitution(std::vector<std::string>& texts, std::vector<std::string>& files) {
    const char delim = delimiter();
    std::string replacement;
    if (failed_ || !regex(delim) || !delimited(delim, &replacement)) return;
    bool runs = false;
    for (;;) {
      blanks();
      const char c = peek();
      if (c == 'g' || c == 'p' || c == 'i' || c == 'I' || c == 'm' || c == 'M' || is_digit(c)) {
        ++at_;
      } else if (c == 'e') {
        runs = true;
        ++at_;
      } else if (c == 'w') {
        ++at_;
        file_name(files);
        break;
      } else if (c == ';' || c == '\n') {
        ++at_;
        break;
      } else if (end() || c == '}' || c == '#') {
        break;
      } else {
        fail();
        return;
      }
    }
    if (!runs) return;
    // The line sed holds, as the replacement made it, runs.
    texts.push_back(std::move(replacement));
    from_input_ = true;
  }

  std::string_view s_;
  std::size_t at_ = 0;
  bool failed_ = false;
  bool from_input_ = false;
  char last_delimiter_ = '\0';
};

struct LongOption {
  std::string_view name;
  enum { none, required, optional } value;
};
constexpr LongOption kLongOptions[] = {
    {"binary", LongOption::none},       {"regexp-extended", LongOption::none}, {"debug", LongOption::none},
    {"in-place", LongOption::optional}, {"expression", LongOption::required},  {"file", LongOption::required},
    {"line-length", LongOption::required}, {"null-data", LongOption::none},    {"zero-terminated", LongOption::none},
    {"quiet", LongOption::none},        {"posix", LongOption::none},           {"silent", LongOption::none},
    {"sandbox", LongOption::none},      {"separate", LongOption::none},        {"unbuffered", LongOption::none},
    {"version", LongOption::none},      {"help", LongOption::none},            {"follow-symlinks", LongOption::none}};

// A long option as getopt takes it: its whole name, or a beginning only one name has.
const LongOption* long_option(std::string_view name) {
  const LongOption* found = nullptr;
  for (const auto& option : kLongOptions) {
    if (option.name == name) return &option;
    if (!option.name.starts_with(name)) continue;
    if (found) return nullptr;
    found = &option;
  }
  return found;
}

}  // namespace

SedCommands sed_commands(const std::vector<std::string>& words) {
  SedCommands out;
  std::string script;
  std::vector<std::size_t> operands;
  const auto unreadable = [&](std::size_t i) {
    if (out.unreadable.empty()) out.unreadable = words[i];
  };
  const auto add_script = [&](std::string_view text, std::size_t i) {
    if (!out.script_words.empty()) script += '\n';
    script += text;
    out.script_words.push_back(i);
  };
  bool options_done = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (options_done || word == "-" || word.size() < 2 || word.front() != '-') {
      operands.push_back(i);
    } else if (word == "--") {
      options_done = true;
    } else if (word.starts_with("--")) {
      const auto equals = word.find('=');
      const LongOption* option = long_option(std::string_view(word).substr(2, equals == std::string::npos ? std::string::npos : equals - 2));
      if (!option) {
        unreadable(i);
        continue;
      }
      std::optional<std::string> value;
      if (equals != std::string::npos) value = word.substr(equals + 1);
      else if (option->value == LongOption::required && i + 1 < words.size()) value = words[++i];
      if (option->name == "expression" && value) add_script(*value, i);
      if (option->name == "file" && value) out.script_files.push_back(*value);
      if (option->name == "file") unreadable(i);  // the script is in a file the line does not show
    } else {
      for (std::size_t k = 1; k < word.size(); ++k) {
        const char letter = word[k];
        if (letter == 'e' || letter == 'f' || letter == 'l') {
          std::string value = word.substr(k + 1);
          if (value.empty() && i + 1 < words.size()) value = words[++i];
          if (letter == 'e') add_script(value, i);
          if (letter == 'f') out.script_files.push_back(value);
          if (letter == 'f') unreadable(i);
          break;
        }
        if (letter == 'i') break;  // its suffix is the rest of the word
        if (std::string_view("nrEsuzb").find(letter) == std::string_view::npos) {
          unreadable(i);
          break;
        }
      }
    }
  }
  // Without -e or -f the first operand is the script.
  if (out.script_words.empty() && out.unreadable.empty() && !operands.empty()) {
    script = words[operands.front()];
    out.script_words.push_back(operands.front());
  }
  if (out.script_words.empty()) return out;
  SedReader reader(script);
  if (!reader.read(out.texts, out.files)) unreadable(out.script_words.front());
  out.runs_input = reader.runs_input();
  return out;
}

}  // namespace kestrune::commands::permissions
