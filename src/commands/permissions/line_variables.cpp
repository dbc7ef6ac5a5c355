#include "commands/permissions/line_variables.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/shell_quoting.h"
#include "commands/permissions/command_words.h"
#include "commands/permissions/git_programs.h"
#include "commands/permissions/read_budget.h"
#include "commands/permissions/settings_sources.h"
#include "commands/permissions/word_expansion.h"

namespace kestrune::commands::permissions {
namespace {

using command_words::assigned_name;
using command_words::base_name;
using command_words::in_quotes;
using command_words::is_assignment;
using command_words::listed;
using Words = std::vector<std::string>;

// The variables git takes its settings from, a name or the beginning of a family of names
// ("GIT_CONFIG_KEY_" for GIT_CONFIG_KEY_0, GIT_CONFIG_KEY_1, ...). The variables naming the
// programs git starts are git_programs.h's.
struct SettingsVariable {
  std::string_view name;
  bool family = false;
};
constexpr SettingsVariable kSettingsVariables[] = {
    {"GIT_CONFIG_COUNT"},  {"GIT_CONFIG_KEY_", true}, {"GIT_CONFIG_VALUE_", true}, {"GIT_CONFIG_PARAMETERS"},
    {"GIT_CONFIG"},        {"GIT_CONFIG_GLOBAL"},     {"GIT_CONFIG_SYSTEM"},       {"GIT_CONFIG_NOSYSTEM"},
};

// Variables bash itself sets to text the line may choose (the last word of the command before,
// what read, getopts, mapfile or a match stored, the command a trap runs), which arithmetic
// reading them evaluates.
constexpr std::string_view kShellSetVariables[] = {"_",         "REPLY",        "OPTARG",       "MAPFILE",
                                                   "BASH_REMATCH", "BASH_COMMAND", "BASH_EXECUTION_STRING",
                                                   "BASH_ARGV", "COPROC",       "READLINE_LINE"};

// Values read as arithmetic inside values read so, no deeper than this.
constexpr int kDeepestValue = 8;
// More assignments than this, name references' targets counted, are not judged one by one.
constexpr std::size_t kMostAssignments = 4096;

bool variable_char(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_variable_name(std::string_view text) {
  return !text.empty() && !(text.front() >= '0' && text.front() <= '9') && std::ranges::all_of(text, variable_char);
}

bool known_when_run(std::string_view text) { return text.find_first_of("$`") != std::string_view::npos; }

// One word as bash hands it on after brace expansion, with what bash may still do to it.
struct WordPiece {
  std::string text;
  bool expansion = false;  // holds "$" or "`": known only when the line runs
  bool glob = false;        // a pattern bash replaces by the names of files
  bool assignment = false;  // written as an assignment, which bash does not take as a pattern
};

// The beginning of a piece the line shows before what is known only when it runs.
std::string_view shown_beginning(const WordPiece& piece) {
  std::string_view text = piece.text;
  std::size_t end = text.size();
  if (piece.expansion) end = std::min(end, text.find_first_of("$`"));
  if (piece.glob) end = std::min(end, text.find_first_of("*?["));
  return text.substr(0, end);
}

// The programs whose words the reader reads for what they set: the declaring builtins, the
// loops, the builtins storing what they read or make, arithmetic's and the tests', and those
// running code of a file in the shell.
constexpr std::string_view kDeclaringBuiltins[] = {"export", "declare", "typeset", "local", "readonly"};
constexpr std::string_view kSettingPrograms[] = {"for",    "select", "read", "mapfile", "readarray",
                                                 "printf", "wait",   "getopts", "let", "source",
                                                 ".",      "enable", "[[",      "test", "["};

class LineReader {
 public:
  void read(const ProgramRun& run);
  void keyword_assignments(const ProgramRun& run);
  LineVariables result();

 private:
  struct Set {
    std::string name;
    std::optional<std::string> value;  // nothing: known only when the line runs
    std::string how;                   // what sets it, for the question
    bool in_front = false;             // in front of a program, which has it in its environment
    // Read from any word in front that looks like an assignment: for git's variables, where
    // reading one too many only asks more; front_sets_ holds those bash really gives.
    bool scanned = false;
  };
  struct Reference {
    std::string name;
    std::optional<std::string> target;  // nothing: given later, by what the line assigns the name
  };

  void unknown(std::string reason) {
    if (!unknown_) unknown_ = std::move(reason);
  }
  void unfollowed(std::string reason) {
    unknown(reason);
    if (!unfollowed_) unfollowed_ = std::move(reason);
  }
  void built_name(std::string_view written, std::string_view beginning) {
    if (may_name_git_variable(beginning))
      unfollowed("the line sets a variable whose name is known only when it runs (" + in_quotes(written) +
                 "), which may be one git reads");
    else
      unknown("the line sets a variable whose name is known only when it runs (" + in_quotes(written) + ")");
  }
  void unknown_reference(std::string_view name) {
    unfollowed("the line sets a variable through the name reference " + in_quotes(name) +
               ", whose target is known only when it runs and may be one git reads");
  }
  void runs_text(std::string what) { unfollowed(std::move(what) + ", which may set the variables git reads"); }
  void unknown_arithmetic(std::string_view text) {
    unfollowed("arithmetic on the line evaluates a text known only when it runs (" + in_quotes(text) +
               "), which may set the variables git reads");
  }

  std::optional<std::vector<WordPiece>> pieces_of(const ProgramRun& run);
  void assignment(std::string_view word, std::string_view how);
  void expansions(std::string_view word);
  void subscript(std::string_view name_word);
  void named(const WordPiece& piece, std::string_view how);
  void declaration(const std::vector<WordPiece>& pieces, std::string_view program);
  void loop(const std::vector<WordPiece>& pieces, bool select);
  void option_names(const std::vector<WordPiece>& pieces, std::string_view value_letters,
                    std::string_view name_letters, bool operands, std::string_view how, std::string_view otherwise);
  void tests(const std::vector<WordPiece>& pieces, std::string_view program);
  const std::vector<std::optional<std::string>>& targets(const std::string& name);
  void arithmetic(std::string_view text, int depth);

  std::vector<Set> sets_;
  std::vector<Reference> references_;
  std::set<std::string, std::less<>> integers_;
  Words arithmetic_;
  std::optional<std::string> unfollowed_;
  std::optional<std::string> unknown_;
  // The variables arithmetic assigns, and those in front of a program.
  std::vector<Set> arithmetic_sets_;
  std::vector<Set> front_sets_;
  // Made once the line is read: the sets and references of each name, the targets found, and
  // the names arithmetic has read already.
  std::map<std::string, std::vector<std::size_t>, std::less<>> sets_by_name_;
  std::map<std::string, std::vector<std::size_t>, std::less<>> references_by_name_;
  std::map<std::string, std::vector<std::optional<std::string>>, std::less<>> targets_;
  std::set<std::string, std::less<>> judged_;
};

// Each word as bash hands it on: its brace expansions, with what bash may still do to them.
std::optional<std::vector<WordPiece>> LineReader::pieces_of(const ProgramRun& run) {
  std::vector<WordPiece> pieces;
  for (std::size_t i = 0; i < run.words.size(); ++i) {
    const std::string& word = run.words[i];
    const WordMarks marks = i < run.marks.size() ? run.marks[i] : WordMarks{false, true};
    if (marks.literal) {
      pieces.push_back({word});
      continue;
    }
    WordPiece piece{word, known_when_run(word), marks.expands && word.find_first_of("*?[") != std::string::npos,
                    is_assignment(word)};
    if (!marks.expands || word.find('{') == std::string::npos) {
      pieces.push_back(std::move(piece));
      continue;
    }
    const auto braced = expand_braces_of(word, kMostNames);
    if (!braced) {
      built_name(word, std::string_view(word).substr(0, word.find('{')));
      return std::nullopt;
    }
    for (const auto& text : *braced) {
      WordPiece each = piece;
      each.text = text;
      each.glob = text.find_first_of("*?[") != std::string::npos;
      pieces.push_back(std::move(each));
    }
  }
  return pieces;
}

// "NAME=VALUE", "NAME+=VALUE" (the value the variable had, and this after it), "NAME[SUB]=VALUE"
// (the subscript evaluated as arithmetic).
void LineReader::assignment(std::string_view word, std::string_view how) {
  const std::string name(assigned_name(word));
  if (name.empty()) return;
  const std::size_t length = base::assigned_name_length(word);
  subscript(word.substr(0, length));
  if (length >= 2 && word[length - 2] == '+') {
    sets_.push_back({name, std::nullopt, "+="});
    return;
  }
  sets_.push_back({name, std::string(word.substr(length)), std::string(how)});
}

// The parameter expansions of a word as the reader keeps them ("${...}" as written, nested ones
// inside): "${NAME=VALUE}" and "${NAME:=VALUE}" assign NAME when it is unset (or empty), an
// indexed array's subscript is arithmetic, and "${!NAME=VALUE}" assigns the variable NAME names.
void LineReader::expansions(std::string_view word) {
  for (auto at = word.find("${"); at != std::string_view::npos; at = word.find("${", at + 2)) {
    std::size_t k = at + 2;
    const bool indirect = k < word.size() && word[k] == '!';
    if (indirect || (k < word.size() && word[k] == '#')) ++k;
    const std::size_t name_from = k;
    while (k < word.size() && variable_char(word[k])) ++k;
    const std::string name(word.substr(name_from, k - name_from));
    if (k < word.size() && word[k] == '[') {
      // To the "]" that closes it, brackets inside counted.
      int depth = 0;
      std::size_t close = k;
      for (; close < word.size(); ++close) {
        if (word[close] == '[') ++depth;
        if (word[close] == ']' && --depth == 0) break;
      }
      if (close >= word.size()) return unknown("the line holds an expansion the guard cannot read (" + in_quotes(word) + ")");
      arithmetic_.emplace_back(word.substr(k + 1, close - k - 1));
      k = close + 1;
    }
    const std::string_view rest = word.substr(k);
    if (!rest.starts_with('=') && !rest.starts_with(":=")) continue;
    if (indirect || !is_variable_name(name))
      return unknown("the line assigns a variable through an expansion whose name is known only when it runs (" +
                     in_quotes(word) + ")");
    // The value up to the brace that ends the expansion, when nothing in it expands again.
    const std::string_view value = rest.substr(rest.starts_with('=') ? 1 : 2);
    const auto end = value.find('}');
    std::optional<std::string> known;
    if (end != std::string_view::npos && value.substr(0, end).find_first_of("${`\"'") == std::string_view::npos)
      known = std::string(value.substr(0, end));
    sets_.push_back({name, known, "${" + name + "=}"});
  }
}

// The subscript of "NAME[SUB]" (of an indexed array), which bash evaluates as arithmetic.
void LineReader::subscript(std::string_view name_word) {
  const auto open = name_word.find('[');
  const auto close = name_word.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return;
  arithmetic_.emplace_back(name_word.substr(open + 1, close - open - 1));
}

// A word naming the variable a builtin sets, to a value known only when the line runs.
void LineReader::named(const WordPiece& piece, std::string_view how) {
  if (piece.expansion || piece.glob) return built_name(piece.text, shown_beginning(piece));
  subscript(piece.text);
  const std::string name = piece.text.substr(0, piece.text.find('['));
  if (is_variable_name(name)) sets_.push_back({name, std::nullopt, std::string(how)});
}

// export, declare, typeset, local, readonly: options, then NAME or NAME=VALUE for each argument,
// an assignment written so taking no pattern. With -n the value is the name the variable refers
// to; with -i what is assigned is arithmetic.
void LineReader::declaration(const std::vector<WordPiece>& pieces, std::string_view program) {
  const bool declares = program == "declare" || program == "typeset" || program == "local";
  bool reference = false;
  bool integer = false;
  bool built = false;  // options built when the line runs: -n and -i, or not
  std::size_t at = 1;
  for (; at < pieces.size(); ++at) {
    const WordPiece& piece = pieces[at];
    if (piece.text == "--") {
      ++at;
      break;
    }
    if (piece.text.size() < 2 || (piece.text.front() != '-' && piece.text.front() != '+') || piece.assignment) break;
    if (piece.expansion || piece.glob) built = true;
    if (piece.text.front() != '-' || !declares) continue;
    if (piece.text.find('n') != std::string::npos) reference = true;
    if (piece.text.find('i') != std::string::npos) integer = true;
  }
  if (built && declares) reference = integer = true;
  for (; at < pieces.size(); ++at) {
    const WordPiece& piece = pieces[at];
    const std::string& text = piece.text;
    if (!is_assignment(text)) {
      if (piece.expansion || piece.glob) {
        built_name(text, shown_beginning(piece));
        continue;
      }
      const std::string name = text.substr(0, text.find('['));
      if (!is_variable_name(name)) continue;
      subscript(text);
      if (integer) integers_.insert(name);
      if (reference) references_.push_back({name, std::nullopt});
      continue;
    }
    const std::string name(assigned_name(text));
    const std::size_t length = base::assigned_name_length(text);
    if (integer) integers_.insert(name);
    if (reference) {
      const std::string target = text.substr(length);
      if (piece.expansion && known_when_run(target)) {
        built_name(target, std::string_view(target).substr(0, target.find_first_of("$`")));
      } else {
        subscript(target);
        const std::string target_name = target.substr(0, target.find('['));
        references_.push_back({name, target_name.empty() ? std::nullopt : std::optional(target_name)});
      }
      if (!built) continue;
    }
    // Made by braces from a word not written as an assignment, the piece is a pattern too.
    if (piece.glob && !piece.assignment) {
      subscript(text.substr(0, length));
      sets_.push_back({name, std::nullopt, "the names of files"});
      continue;
    }
    assignment(text, program);
  }
}

// for NAME in WORDS / for NAME (the positional parameters), and select, which sets NAME to the
// word chosen or to nothing.
void LineReader::loop(const std::vector<WordPiece>& pieces, bool select) {
  if (pieces.size() < 2 || !is_variable_name(pieces[1].text)) return;
  const std::string& name = pieces[1].text;
  const std::string how = select ? "select" : "for";
  if (pieces.size() < 3 || pieces[2].text != "in") {
    sets_.push_back({name, std::nullopt, how});
    return;
  }
  for (std::size_t i = 3; i < pieces.size(); ++i) {
    const WordPiece& piece = pieces[i];
    if (piece.expansion || piece.glob) sets_.push_back({name, std::nullopt, how});
    else sets_.push_back({name, piece.text, how});
  }
  if (select) sets_.push_back({name, std::string(), how});
}

// A builtin that stores what it reads or makes in variables it is given: getopt-style options,
// `value_letters` taking a value, those of `name_letters` a variable's name; then, with
// `operands`, every other word names one, or `otherwise` does when none does.
void LineReader::option_names(const std::vector<WordPiece>& pieces, std::string_view value_letters,
                              std::string_view name_letters, bool operands, std::string_view how,
                              std::string_view otherwise) {
  std::size_t at = 1;
  bool any = false;
  for (; at < pieces.size(); ++at) {
    const WordPiece& piece = pieces[at];
    if (piece.text == "--") {
      ++at;
      break;
    }
    if (piece.text.size() < 2 || piece.text.front() != '-') break;
    for (std::size_t k = 1; k < piece.text.size(); ++k) {
      if (value_letters.find(piece.text[k]) == std::string_view::npos) continue;
      const bool names = name_letters.find(piece.text[k]) != std::string_view::npos;
      std::optional<WordPiece> value;
      if (k + 1 < piece.text.size()) value = WordPiece{piece.text.substr(k + 1), piece.expansion, piece.glob};
      else if (at + 1 < pieces.size()) value = pieces[++at];
      if (value && names) {
        named(*value, how);
        any = true;
      }
      break;
    }
  }
  if (!operands) return;
  for (; at < pieces.size(); ++at) {
    named(pieces[at], how);
    any = true;
  }
  if (!any && !otherwise.empty()) sets_.push_back({std::string(otherwise), std::nullopt, std::string(how)});
}

// [[ ... ]]: its comparisons of numbers and -v's subscript evaluate arithmetic; test's -v its
// subscript.
void LineReader::tests(const std::vector<WordPiece>& pieces, std::string_view program) {
  static constexpr std::string_view kComparisons[] = {"-eq", "-ne", "-lt", "-le", "-gt", "-ge"};
  const auto closes = [](const WordPiece& p) { return p.text == "]]"; };
  const bool compound = program == "[[" || std::ranges::any_of(pieces, closes);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    if (pieces[i].text == "-v" && i + 1 < pieces.size()) subscript(pieces[i + 1].text);
    if (!compound || !listed(kComparisons, pieces[i].text)) continue;
    Words texts;
    for (const auto& piece : pieces) texts.push_back(piece.text);
    arithmetic_.push_back(command_words::joined(texts, 0, texts.size()));
    return;
  }
}

void LineReader::read(const ProgramRun& run) {
  // What stands in front: bash keeps it for a builtin or function that exports or sets it.
  for (const auto& word : run.prefix) {
    if (is_assignment(word)) {
      const std::size_t before = sets_.size();
      assignment(word, "");
      for (std::size_t k = before; k < sets_.size(); ++k) sets_[k].scanned = true;
    }
    expansions(word);
  }
  // Those that bash or env puts in the program's environment, apart: the words before are the
  // commands whose text this one is, not all of them assignments.
  for (const auto& word : run.assigned) {
    const std::string name(assigned_name(word));
    const std::size_t length = base::assigned_name_length(word);
    if (name.empty()) continue;
    // With a subscript bash refuses it ("not a valid identifier") and sets nothing.
    if (word.substr(0, length).find('[') != std::string::npos) continue;
    const bool appends = length >= 2 && word[length - 2] == '+';
    front_sets_.push_back({name, appends ? std::nullopt : std::optional(word.substr(length)), "", true});
  }
  for (const auto& word : run.words) expansions(word);
  for (const auto& redirection : run.redirects) {
    expansions(redirection.target);
    if (redirection.expanded_body) expansions(redirection.body);
  }
  // A text eval runs is what the line makes of eval's words first: their expansions, braces and
  // patterns may spell any command.
  const auto eval = std::ranges::find(run.prefix, "eval");
  for (auto word = eval; word != run.prefix.end(); ++word)
    if (word != eval && (known_when_run(*word) || word->find_first_of("{*?[") != std::string::npos))
      return runs_text("eval runs a text known only when the line runs (" + in_quotes(*word) + ")");
  for (const auto& redirection : run.redirects)
    if (!redirection.variable.empty())
      sets_.push_back({redirection.variable, std::nullopt, "{" + redirection.variable + "}" + redirection.op});
  for (const auto& word : run.words)
    for (auto at = word.find("$["); at != std::string::npos; at = word.find("$[", at + 2))
      arithmetic_.push_back(word.substr(at + 2, word.find(']', at) - at - 2));
  if (run.arithmetic) arithmetic_.push_back(command_words::joined(run.words, 0, run.words.size()));
  if (run.program.empty()) {
    for (const auto& word : run.words) assignment(word, "");
    return;
  }
  // The program as bash names it: a word written with braces is its expansions, of which in a
  // text eval reads the assignments in front are assignments.
  std::string program = run.program;
  const bool braced = !run.marks.empty() && run.marks[0].expands && !run.marks[0].literal &&
                      run.words[0].find('{') != std::string::npos;
  if (braced) {
    const auto first = expand_braces_of(run.words[0], kMostNames);
    if (!first) return built_name(run.words[0], "");
    const auto named_program = std::ranges::find_if(*first, [](const std::string& w) { return !is_assignment(w); });
    for (auto piece = first->begin(); piece != named_program; ++piece) assignment(*piece, "");
    if (named_program == first->end()) return;
    program = base_name(*named_program);
  }
  const bool pattern = !run.marks.empty() && run.marks[0].expands && !run.marks[0].literal &&
                       run.words[0].find_first_of("*?[") != std::string::npos;
  if (pattern && eval != run.prefix.end())
    return runs_text("eval runs a text known only when the line runs (" + in_quotes(run.words[0]) + ")");
  const bool closes_test = std::ranges::find(run.words, "]]") != run.words.end();
  if (!listed(kDeclaringBuiltins, program) && !listed(kSettingPrograms, program) && !closes_test) return;
  auto found = pieces_of(run);
  if (!found) return;
  std::vector<WordPiece>& pieces = *found;
  while (braced && pieces.size() > 1 && is_assignment(pieces.front().text)) pieces.erase(pieces.begin());
  if (listed(kDeclaringBuiltins, program)) return declaration(pieces, program);
  if (program == "for" || program == "select") return loop(pieces, program == "select");
  if (program == "read") return option_names(pieces, "adinNptu", "a", true, "read", "REPLY");
  if (program == "mapfile" || program == "readarray") {
    for (std::size_t i = 1; i < pieces.size(); ++i)
      if (pieces[i].text.starts_with('-') && pieces[i].text.find('C') != std::string::npos)
        return runs_text(program + " runs a command text on the lines it reads");
    return option_names(pieces, "dnOsuCc", "", true, program, "MAPFILE");
  }
  if (program == "printf") return option_names(pieces, "v", "v", false, "printf -v", "");
  if (program == "wait") return option_names(pieces, "p", "p", false, "wait -p", "");
  if (program == "getopts") {
    if (pieces.size() > 2) named(pieces[2], "getopts");
    sets_.push_back({"OPTARG", std::nullopt, "getopts"});
    return;
  }
  if (program == "let") {
    for (std::size_t i = 1; i < pieces.size(); ++i) arithmetic_.push_back(pieces[i].text);
    return;
  }
  if (program == "source" || program == ".")
    return runs_text("the line runs the commands of the file " + in_quotes(pieces.size() > 1 ? pieces[1].text : ""));
  if (program == "enable") {
    const auto loads = [](const WordPiece& p) {
      return p.text.starts_with('-') && p.text.find('f') != std::string::npos;
    };
    if (std::ranges::any_of(pieces, loads)) runs_text("enable loads builtins from a file into the shell");
    return;
  }
  tests(pieces, program);
}

// set -k (keyword): every assignment among a command's words, not only those in front, is one.
void LineReader::keyword_assignments(const ProgramRun& run) {
  for (std::size_t i = 1; i < run.words.size(); ++i)
    if (is_assignment(run.words[i])) assignment(run.words[i], "");
}

// The names `name` refers to, directly or through others; nothing in the list for one known
// only when the line runs.
const std::vector<std::optional<std::string>>& LineReader::targets(const std::string& name) {
  if (const auto known = targets_.find(name); known != targets_.end()) return known->second;
  std::vector<std::optional<std::string>> found;
  std::set<std::string, std::less<>> seen{name};
  Words next{name};
  for (std::size_t at = 0; at < next.size(); ++at) {
    const std::string from = next[at];
    const auto references = references_by_name_.find(from);
    if (references == references_by_name_.end()) continue;
    for (const std::size_t r : references->second) {
      Words direct;
      if (references_[r].target) {
        direct.push_back(*references_[r].target);
      } else if (const auto sets = sets_by_name_.find(from); sets != sets_by_name_.end()) {
        // Without a target, an assignment of the name gives it one: any the line makes may.
        for (const std::size_t k : sets->second) {
          if (!sets_[k].value) found.emplace_back();
          else direct.push_back(sets_[k].value->substr(0, sets_[k].value->find('[')));
        }
      }
      for (auto& target : direct) {
        if (!is_variable_name(target) || !seen.insert(target).second) continue;
        found.emplace_back(target);
        next.push_back(std::move(target));
      }
    }
  }
  return targets_.emplace(name, std::move(found)).first->second;
}

// Whether the name at [from, to) of an arithmetic text is assigned there: "=" (not "=="), an
// operator with "=" ("+=", "<<=", ...), or "++" / "--" before or after it (after its subscript).
bool arithmetic_assigns(std::string_view text, std::size_t from, std::size_t to) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  std::size_t before = from;
  while (before > 0 && blank(text[before - 1])) --before;
  if (before >= 2 && (text.substr(before - 2, 2) == "++" || text.substr(before - 2, 2) == "--")) return true;
  std::size_t at = to;
  while (at < text.size() && blank(text[at])) ++at;
  if (at < text.size() && text[at] == '[') {
    int depth = 0;
    for (; at < text.size(); ++at) {
      if (text[at] == '[') ++depth;
      if (text[at] == ']' && --depth == 0) break;
    }
    if (at >= text.size()) return true;
    ++at;
    while (at < text.size() && blank(text[at])) ++at;
  }
  const std::string_view rest = text.substr(at);
  if (rest.starts_with("++") || rest.starts_with("--")) return true;
  if (rest.starts_with('=')) return !rest.starts_with("==");
  static constexpr std::string_view kAssigning[] = {"+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
  return std::ranges::any_of(kAssigning, [&](std::string_view op) { return rest.starts_with(op); });
}

// Arithmetic assigns the variables it names, and evaluates the value of each variable it reads
// as arithmetic again: a variable git reads, a text known only when the line runs, or a value
// the line gives that holds either, may set one.
void LineReader::arithmetic(std::string_view text, int depth) {
  if (known_when_run(text) || depth >= kDeepestValue) return unknown_arithmetic(text);
  for (std::size_t at = 0; at < text.size() && !unfollowed_;) {
    if (!variable_char(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && variable_char(text[end])) ++end;
    const std::string token(text.substr(at, end - at));
    // A number, in any base ("0x1f", "16#ff"), names no variable.
    const bool number = (token.front() >= '0' && token.front() <= '9') || (at > 0 && text[at - 1] == '#');
    if (!number && arithmetic_assigns(text, at, end)) arithmetic_sets_.push_back({token, std::nullopt, "arithmetic"});
    at = end;
    if (number || !judged_.insert(token).second) continue;
    std::vector<std::optional<std::string>> names{token};
    for (const auto& target : targets(token)) names.push_back(target);
    for (const auto& name : names) {
      if (!name) return unknown_reference(token);
      if (git_reads_variable(*name))
        return unfollowed("git reads the variable " + in_quotes(*name) + ", which arithmetic on the line may set");
      if (listed(kShellSetVariables, *name)) return unknown_arithmetic(*name);
      const auto sets = sets_by_name_.find(*name);
      if (sets == sets_by_name_.end()) continue;
      for (const std::size_t k : sets->second) {
        if (!sets_[k].value) return unknown_arithmetic(*name);
        arithmetic(*sets_[k].value, depth + 1);
        if (unfollowed_) return;
      }
    }
  }
}

LineVariables LineReader::result() {
  for (std::size_t k = 0; k < sets_.size(); ++k) sets_by_name_[sets_[k].name].push_back(k);
  for (std::size_t r = 0; r < references_.size(); ++r) references_by_name_[references_[r].name].push_back(r);
  // A variable declared -i takes each value assigned to it as arithmetic.
  for (const auto& set : sets_)
    if (integers_.contains(set.name)) arithmetic_.push_back(set.value.value_or("$" + set.name));
  for (const auto& text : arithmetic_) arithmetic(text, 0);
  LineVariables line;
  for (const auto& set : sets_) {
    std::vector<std::optional<std::string>> names{set.name};
    for (const auto& target : targets(set.name)) names.push_back(target);
    for (const auto& name : names) {
      if (!name) {
        unknown_reference(set.name);
      } else if (set.value && line.assignments.size() == kMostAssignments) {
        unfollowed("the line sets more variables than the guard reads one by one, and git may read them");
      } else if (set.value) {
        line.assignments.push_back(*name + "=" + *set.value);
      } else if (git_reads_variable(*name)) {
        unfollowed("git reads the variable " + in_quotes(*name) +
                   ", which the line sets to a value known only when it runs (" + set.how + ")");
      }
    }
  }
  for (const auto* list : {&sets_, &front_sets_}) {
    for (const auto& set : *list) {
      // What stands in front of a command is read from the assignments bash gives it.
      if (set.scanned) continue;
      std::vector<std::optional<std::string>> names{set.name};
      for (const auto& target : targets(set.name)) names.push_back(target);
      for (const auto& name : names)
        if (name) line.settings.push_back({*name, set.value, set.how, set.in_front});
    }
  }
  for (const auto& set : arithmetic_sets_) {
    line.settings.push_back({set.name, std::nullopt, set.how, false});
    for (const auto& target : targets(set.name))
      if (target) line.settings.push_back({*target, std::nullopt, set.how, false});
      else unknown_reference(set.name);
  }
  line.unfollowed = unfollowed_;
  line.unknown = unknown_;
  return line;
}

}  // namespace

bool git_reads_variable(std::string_view name) {
  for (const auto& variable : kSettingsVariables)
    if (variable.family ? name.starts_with(variable.name) && name.size() > variable.name.size() : name == variable.name)
      return true;
  return listed(git_program_variables(), name) || names_settings_source(name);
}

bool may_name_git_variable(std::string_view beginning) {
  for (const auto& variable : kSettingsVariables)
    if (variable.name.starts_with(beginning) || (variable.family && beginning.starts_with(variable.name))) return true;
  const auto begins = [&](std::string_view name) { return name.starts_with(beginning); };
  return std::ranges::any_of(git_program_variables(), begins) || std::ranges::any_of(settings_source_names(), begins);
}

LineVariables line_variables(std::span<const ProgramRun> runs) {
  LineReader reader;
  for (const auto& run : runs) reader.read(run);
  // set -k (keyword): bash takes assignments anywhere among a command's words.
  const bool keyword = std::ranges::any_of(runs, [](const ProgramRun& run) {
    if (run.program != "set") return false;
    for (std::size_t i = 1; i < run.words.size(); ++i) {
      const std::string& word = run.words[i];
      if (word.starts_with('-') && !word.starts_with("--") && word.find('k') != std::string::npos) return true;
      if (word == "-o" && i + 1 < run.words.size() && run.words[i + 1] == "keyword") return true;
    }
    return false;
  });
  if (keyword)
    for (const auto& run : runs) reader.keyword_assignments(run);
  return reader.result();
}

}  // namespace kestrune::commands::permissions
