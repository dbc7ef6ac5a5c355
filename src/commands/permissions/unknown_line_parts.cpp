#include "commands/permissions/unknown_line_parts.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "commands/permissions/command_words.h"
#include "commands/permissions/harmless_variables.h"
#include "commands/permissions/line_variables.h"
#include "commands/permissions/read_paths.h"
#include "commands/permissions/settings_sources.h"

namespace kestrune::commands::permissions {
namespace {

using command_words::in_quotes;
using command_words::listed;

// The names the line exports, or that it may export every variable it sets.
struct Exports {
  std::set<std::string, std::less<>> names;
  bool all = false;
};

// export's operands, those of declare, typeset, local and readonly given -x, and set -a (or set
// -o allexport), which exports every variable set after it; an operand or option built when the
// line runs may export any.
Exports exports_of(std::span<const ProgramRun> runs) {
  static constexpr std::string_view kDeclaring[] = {"declare", "typeset", "local", "readonly"};
  Exports exports;
  for (const auto& run : runs) {
    const auto& words = run.words;
    if (run.program == "set") {
      for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        const bool letters = word.size() > 1 && (word.front() == '-' || word.front() == '+') && !word.starts_with("--");
        if ((letters && word.find('a') != std::string::npos) || word == "allexport" || holds_expansion(word))
          exports.all = true;
      }
      continue;
    }
    const bool exporting = run.program == "export";
    if (!exporting && !listed(kDeclaring, run.program)) continue;
    bool exported = exporting;
    std::size_t at = 1;
    for (; at < words.size(); ++at) {
      const std::string& word = words[at];
      if (word == "--") {
        ++at;
        break;
      }
      if (word.size() < 2 || (word.front() != '-' && word.front() != '+') || command_words::is_assignment(word)) break;
      if (holds_expansion(word)) exports.all = true;
      if (word.front() == '-' && word.find('x') != std::string::npos) exported = true;
    }
    if (!exported) continue;
    for (; at < words.size(); ++at) {
      const std::string& word = words[at];
      const std::size_t end = std::min(word.find('='), word.find('['));
      const std::string name = word.substr(0, end);
      if (holds_expansion(name) || name.find_first_of("*?{") != std::string::npos) exports.all = true;
      exports.names.insert(name);
    }
  }
  return exports;
}

// Words a shell read: a reserved word or grammar among them is bash's.
bool shell_read(const ProgramRun& run) { return run.marks.empty() || !run.marks.front().literal; }

}  // namespace

std::optional<std::string> unknown_part_reason(std::span<const ProgramRun> runs, std::span<const std::string> texts,
                                               std::string_view project) {
  for (const auto& run : runs) {
    if (!shell_read(run)) continue;
    if (!run.unmodelled.empty()) return "it uses " + run.unmodelled + ", which the guard does not read";
    // "hash -p FILE NAME": NAME then runs FILE, as an entry of BASH_CMDS does.
    if (run.program == "hash" && std::ranges::any_of(run.words.begin() + 1, run.words.end(), [](const std::string& w) {
          return w.size() > 1 && w.front() == '-' && (w.find('p') != std::string::npos || holds_expansion(w));
        }))
      return "it uses bash's 'hash -p', which makes a name run another program";
  }
  // A program the tool starts itself, no shell reading its words, sets no variable: "X=1" is then
  // its name.
  std::vector<ProgramRun> read;
  std::ranges::copy_if(runs, std::back_inserter(read), shell_read);
  const LineVariables line = line_variables(read);
  if (line.unknown) return line.unknown;
  const Exports exports = exports_of(read);
  const bool inherited = inherits_plainly(runs, texts);
  for (const auto& setting : line.settings) {
    if (setting.value && harmless_setting(setting.name, *setting.value)) continue;
    const bool own = !setting.in_front && !exports.all && !exports.names.contains(setting.name);
    if (own && line_own_name(setting.name)) continue;
    if (setting.value && names_own_values(setting.name, *setting.value, project, inherited)) continue;
    return "it sets the variable " + in_quotes(setting.name) + ", which is not known to be harmless";
  }
  return std::nullopt;
}

}  // namespace kestrune::commands::permissions
