#include "commands/permissions/word_expansion.h"

#include <dirent.h>
#include <glob.h>
#include <locale.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace kestrune::commands::permissions {
namespace {

using Words = std::vector<std::string>;

// Brace expansion is read again for each name it makes: a longer word, or one with more braces,
// is not expanded.
constexpr std::size_t kLongestBraced = 1024;
constexpr std::size_t kMostBraces = 32;

// The inside of "{1..3}", "{a..c}" or "{1..9..2}" as bash counts it; nothing when it is no
// sequence, more than `most` names when there would be too many to judge.
std::optional<Words> sequence(std::string_view inner, std::size_t most) {
  const auto dots = inner.find("..");
  if (dots == std::string_view::npos) return std::nullopt;
  const std::string_view from = inner.substr(0, dots);
  std::string_view to = inner.substr(dots + 2);
  long step = 1;
  if (const auto again = to.find(".."); again != std::string_view::npos) {
    char* end = nullptr;
    const std::string text(to.substr(again + 2));
    step = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0') return std::nullopt;
    to = to.substr(0, again);
    if (step == 0) step = 1;
  }
  step = std::labs(step);
  const auto number = [](std::string_view text, long& value) {
    if (text.empty() || text.size() > 18) return false;
    const std::string owned(text);
    char* end = nullptr;
    value = std::strtol(owned.c_str(), &end, 10);
    return *end == '\0';
  };
  long a = 0, b = 0;
  Words names;
  if (number(from, a) && number(to, b)) {
    if (static_cast<std::size_t>(std::labs(b - a) / step) >= most) return Words(most + 1);
    const bool padded = (from.size() > 1 && (from.front() == '0' || from.starts_with("-0"))) ||
                        (to.size() > 1 && (to.front() == '0' || to.starts_with("-0")));
    const std::size_t width = padded ? std::max(from.size(), to.size()) : 0;
    for (long v = a; a <= b ? v <= b : v >= b; v += a <= b ? step : -step) {
      std::string digits = std::to_string(std::labs(v));
      const std::size_t sign = v < 0 ? 1 : 0;
      if (digits.size() + sign < width) digits.insert(0, width - digits.size() - sign, '0');
      names.push_back((v < 0 ? "-" : "") + digits);
    }
    return names;
  }
  const auto letter = [](std::string_view t) {
    return t.size() == 1 && ((t[0] >= 'a' && t[0] <= 'z') || (t[0] >= 'A' && t[0] <= 'Z'));
  };
  if (!letter(from) || !letter(to)) return std::nullopt;
  const int x = from[0], y = to[0];
  // "{Z..a}" makes a backslash, which bash then takes as a quote: the guard does not judge it.
  if (std::min(x, y) < '\\' && std::max(x, y) > '\\') return Words(kMostNames + 1);
  for (int v = x; x <= y ? v <= y : v >= y; v += x <= y ? static_cast<int>(step) : -static_cast<int>(step))
    names.emplace_back(1, static_cast<char>(v));
  return names;
}

// A word's brace expansions ("{a,b}", sequences, nested, several in a row) as bash makes them,
// appended to `out`; false when there would be more than `most`.
bool expand_braces(const std::string& word, Words& out, std::size_t most) {
  for (std::size_t open = word.find('{'); open != std::string::npos; open = word.find('{', open + 1)) {
    if (open > 0 && word[open - 1] == '$') continue;
    int depth = 0;
    std::size_t close = std::string::npos;
    std::vector<std::size_t> commas;
    for (std::size_t i = open; i < word.size(); ++i) {
      if (word[i] == '{') {
        ++depth;
      } else if (word[i] == '}' && --depth == 0) {
        close = i;
        break;
      } else if (word[i] == ',' && depth == 1) {
        commas.push_back(i);
      }
    }
    if (close == std::string::npos) continue;
    Words parts;
    if (!commas.empty()) {
      std::size_t from = open + 1;
      for (std::size_t comma : commas) {
        parts.push_back(word.substr(from, comma - from));
        from = comma + 1;
      }
      parts.push_back(word.substr(from, close - from));
    } else if (auto seq = sequence(std::string_view(word).substr(open + 1, close - open - 1), most)) {
      parts = std::move(*seq);
    } else {
      continue;  // "{}", "{x}": no expansion here
    }
    if (parts.size() > most) return false;
    const std::string before = word.substr(0, open);
    const std::string after = word.substr(close + 1);
    for (const auto& part : parts)
      if (!expand_braces(before + part + after, out, most)) return false;
    return true;
  }
  if (out.size() >= most) return false;
  if (!word.empty()) out.push_back(word);  // bash drops the empty words an expansion makes ("{,a}")
  return true;
}

// glob(3) lists folders through these, so that the listing ends where the budget does: once it
// is spent every folder reads as empty. glob takes no context, so the budget is the thread's.
struct Listing {
  ReadBudget* budget = nullptr;
  bool spent = false;
};
thread_local Listing* listing = nullptr;

void* open_folder(const char* name) { return ::opendir(name); }
void close_folder(void* folder) { ::closedir(static_cast<DIR*>(folder)); }
struct dirent* read_folder(void* folder) {
  if (listing->spent) return nullptr;
  struct dirent* entry = ::readdir(static_cast<DIR*>(folder));
  if (entry && !listing->budget->take_entry()) {
    listing->spent = true;
    return nullptr;
  }
  return entry;
}
int stat_name(const char* name, struct stat* status) { return ::stat(name, status); }
int lstat_name(const char* name, struct stat* status) { return ::lstat(name, status); }

// The shell that runs the command matches its globs in the locale of the environment it inherits
// ("?" is one character of UTF-8, or one byte), which need not be this process's own.
locale_t children_locale() {
  static const locale_t locale = [] {
    constexpr int kMask = LC_CTYPE_MASK | LC_COLLATE_MASK;
    const locale_t named = ::newlocale(kMask, "", nullptr);
    return named ? named : ::newlocale(kMask, "C", nullptr);
  }();
  return locale;
}

// The names a glob pattern stands for, as the shell lists them; a pattern that matches nothing
// stays itself. Nothing when the guard cannot list them within the budget.
std::optional<Words> glob_names(const std::string& pattern, std::string_view project, ReadBudget& budget) {
  if (pattern.find_first_of("*?[") == std::string::npos) return Words{pattern};
  // Relative patterns are listed from the project, where the command runs.
  if (project.empty() || pattern.starts_with('~')) return std::nullopt;
  const std::string absolute = pattern.starts_with('/') ? pattern : std::string(project) + "/" + pattern;
  Listing reading{&budget};
  Listing* const outer = std::exchange(listing, &reading);
  glob_t found{};
  found.gl_opendir = open_folder;
  found.gl_readdir = read_folder;
  found.gl_closedir = close_folder;
  found.gl_stat = stat_name;
  found.gl_lstat = lstat_name;
  const locale_t before = children_locale() ? ::uselocale(children_locale()) : nullptr;
  const int status = ::glob(absolute.c_str(), GLOB_NOSORT | GLOB_ALTDIRFUNC, nullptr, &found);
  if (before) ::uselocale(before);
  listing = outer;
  std::optional<Words> names;
  if (reading.spent) {
    // A listing cut short may have missed names: nothing is judged from it.
  } else if (status == GLOB_NOMATCH) {
    names = Words{pattern};
  } else if (status == 0) {
    names.emplace();
    for (std::size_t i = 0; i < found.gl_pathc; ++i) names->emplace_back(found.gl_pathv[i]);
  }
  ::globfree(&found);
  return names;
}

}  // namespace

std::optional<Words> expand_braces_of(std::string_view word, std::size_t most) {
  const bool braces = word.find('{') != std::string_view::npos;
  if (braces && (word.size() > kLongestBraced || std::ranges::count(word, '{') > static_cast<long>(kMostBraces)))
    return std::nullopt;
  Words braced;
  if (!expand_braces(std::string(word), braced, most)) return std::nullopt;
  return braced;
}

std::optional<Words> expand_word(std::string_view word, std::string_view project, ReadBudget& budget) {
  const auto braced = expand_braces_of(word, budget.names);
  if (!braced) return std::nullopt;
  Words names;
  for (const auto& name : *braced) {
    auto globbed = glob_names(name, project, budget);
    if (!globbed || names.size() + globbed->size() > budget.names) return std::nullopt;
    names.insert(names.end(), globbed->begin(), globbed->end());
  }
  budget.take_names(names.size());
  return names;
}

}  // namespace kestrune::commands::permissions
