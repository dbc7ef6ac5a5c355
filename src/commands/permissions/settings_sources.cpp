#include "commands/permissions/settings_sources.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <sys/stat.h>

#include "base/real_path.h"
#include "commands/permissions/command_words.h"
#include "commands/permissions/read_paths.h"

namespace kestrune::commands::permissions {
namespace {

namespace fs = std::filesystem;
using command_words::in_quotes;

// How a variable's value names places: one path, a list of folders parted by ":", or a list of
// libraries parted by blanks or ":" (a library named without a folder is found in the system's).
enum class Form { path, folders, libraries };

struct SourceRow {
  std::string_view name;
  Form form;
  std::string_view before;  // the reason's words before the place
  std::string_view after = "";
};

constexpr SourceRow kSources[] = {
    {"HOME", Form::path, "it reads its settings from the home folder ", ", where they may name programs it runs"},
    {"XDG_CONFIG_HOME", Form::path, "it reads its settings from the folder ", ", where they may name programs it runs"},
    {"PATH", Form::folders, "it runs the programs it finds in the folder "},
    {"LD_LIBRARY_PATH", Form::folders, "it loads the libraries it finds in the folder "},
    {"LD_PRELOAD", Form::libraries, "it loads and runs the library "},
    {"GIT_EXEC_PATH", Form::path, "git runs its own programs from the folder "},
    {"GIT_DIR", Form::path, "git uses the settings and hooks of the repository "},
    {"GIT_COMMON_DIR", Form::path, "git uses the settings and hooks of the repository "},
};

// The builtins that set a variable for the commands started after them.
constexpr std::string_view kSettingExporters[] = {"export", "declare", "typeset", "readonly", "local"};

const SourceRow* source_row(std::string_view name) {
  const auto row = std::ranges::find(kSources, name, &SourceRow::name);
  return row == std::end(kSources) ? nullptr : &*row;
}

// A folder on the way to `path` (the path itself included) that anyone may write: there anyone
// may make what the path names, or change it.
bool anyone_may_write_on_way(const fs::path& path) {
  for (fs::path at = path;; at = at.parent_path()) {
    struct stat info {};
    if (::stat(at.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_IWOTH) != 0) return true;
    if (!at.has_relative_path()) return false;
  }
}

// The temporary folders, as written and resolved.
std::vector<fs::path> temporary_folders() {
  std::vector<fs::path> folders = {"/tmp", "/var/tmp", "/dev/shm"};
  std::error_code error;
  const fs::path temporary = fs::temp_directory_path(error);
  if (!error) folders.push_back(temporary);
  const std::size_t written = folders.size();
  for (std::size_t i = 0; i < written; ++i)
    if (auto real = base::resolve_with_symlinks(folders[i])) folders.push_back(*real);
  return folders;
}

// Whether the agent may write what the path `text` names (see settings_source_risk).
bool agent_may_write(std::string_view text, std::string_view project, bool inherited) {
  std::string spelled = inherited ? home_spelled(text) : std::string(text);
  if (spelled.empty() || holds_expansion(spelled)) return true;
  if (spelled == "~" || spelled.starts_with("~/")) {
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') return true;
    spelled = home + spelled.substr(1);
  }
  const fs::path path(spelled);
  if (!path.is_absolute()) return true;
  const fs::path lexical = path.lexically_normal();
  const fs::path real = base::resolve_with_symlinks(lexical).value_or(lexical);
  const auto inside = [&](const fs::path& folder) {
    return base::path_inside(lexical, folder) || base::path_inside(real, folder);
  };
  if (!project.empty()) {
    const fs::path root(project);
    if (inside(root.lexically_normal()) || inside(base::resolve_with_symlinks(root).value_or(root))) return true;
  }
  if (std::ranges::any_of(temporary_folders(), inside)) return true;
  return anyone_may_write_on_way(lexical) || anyone_may_write_on_way(real);
}

// The entries of a value of `form`.
std::vector<std::string_view> value_entries(std::string_view value, Form form) {
  if (form == Form::path) return {value};
  std::vector<std::string_view> out;
  const std::string_view parts = form == Form::folders ? ":" : ": \t\n";
  for (std::size_t at = 0;;) {
    const auto end = value.find_first_of(parts, at);
    const std::string_view entry = value.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    // The loader passes empty entries by; an empty folder of a search path is the current one.
    if (!entry.empty() || form == Form::folders) out.push_back(entry);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return out;
}

// "$NAME" or "${NAME}": the value the command inherits.
bool inherited_value(std::string_view entry, std::string_view name) {
  return entry == "$" + std::string(name) || entry == "${" + std::string(name) + "}";
}

// No shell read the run's words: "$" is a character of them.
bool literal_words(const ProgramRun& run) { return !run.marks.empty() && run.marks.front().literal; }

bool expands_plainly(std::span<const std::string> texts) {
  return std::ranges::none_of(texts, [](const std::string& text) { return text.find_first_of("'\\") != std::string::npos; });
}

}  // namespace

bool names_settings_source(std::string_view name) { return source_row(name) != nullptr || names_git_repository(name); }

std::span<const std::string_view> settings_source_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all;
    for (const auto& row : kSources) all.push_back(row.name);
    all.push_back("GIT_WORK_TREE");
    return all;
  }();
  return names;
}

bool inherits_plainly(std::span<const ProgramRun> runs, std::span<const std::string> texts) {
  return expands_plainly(texts) && std::ranges::none_of(runs, literal_words);
}

bool names_git_repository(std::string_view name) {
  return name == "GIT_DIR" || name == "GIT_WORK_TREE" || name == "GIT_COMMON_DIR";
}

std::optional<std::string> settings_source_risk(std::string_view name, std::string_view value,
                                                std::string_view project, bool inherited) {
  // GIT_WORK_TREE alone changes only the work tree: git still uses the repository it finds from
  // its folder, which is judged where the command runs.
  const SourceRow* row = source_row(name);
  if (!row) return std::nullopt;
  for (const std::string_view entry : value_entries(value, row->form)) {
    if (inherited && inherited_value(entry, name)) continue;
    // A library named without a folder is found in the system's folders (and LD_LIBRARY_PATH's,
    // judged on its own).
    if (row->form == Form::libraries && entry.find('/') == std::string_view::npos && !holds_expansion(entry)) continue;
    if (!agent_may_write(entry, project, inherited)) continue;
    return std::string(row->before) + in_quotes(entry) + std::string(row->after) + " (" + std::string(name) + ")";
  }
  return std::nullopt;
}

bool names_own_values(std::string_view name, std::string_view value, std::string_view project, bool inherited) {
  if (inherited && inherited_value(value, name)) return true;
  const SourceRow* row = source_row(name);
  if (!row || row->form == Form::libraries) return false;
  for (const std::string_view entry : value_entries(value, row->form)) {
    if (inherited && inherited_value(entry, name)) continue;
    // An empty entry of a search path is the current folder; a relative one is the project's.
    if (entry.empty() || holds_expansion(entry) || !fs::path(entry).is_absolute()) return false;
    if (agent_may_write(entry, project, inherited)) return false;
  }
  return true;
}

std::optional<std::string> settings_sources_risk(std::span<const ProgramRun> runs, std::span<const std::string> texts,
                                                 std::string_view project) {
  const bool plain = expands_plainly(texts);
  const auto judged = [&](const std::string& word, bool inherited, bool repository_too) -> std::optional<std::string> {
    const std::string_view name = command_words::assigned_name(word);
    if (name.empty() || (!repository_too && names_git_repository(name))) return std::nullopt;
    return settings_source_risk(name, std::string_view(word).substr(word.find('=') + 1), project, inherited);
  };
  for (const auto& run : runs)
    for (const auto& word : run.prefix)
      if (auto reason = judged(word, plain && !literal_words(run), false)) return reason;
  // Set for the commands after them: an assignment alone reaches them where the variable is
  // exported already (HOME and PATH always are); the exporting builtins export it.
  const bool later_program = std::ranges::any_of(runs, [](const ProgramRun& run) {
    return !run.program.empty() && !command_words::listed(kSettingExporters, run.program);
  });
  if (!later_program) return std::nullopt;
  for (const auto& run : runs) {
    const bool assigns = run.program.empty();
    if (!assigns && !command_words::listed(kSettingExporters, run.program)) continue;
    for (std::size_t k = assigns ? 0 : 1; k < run.words.size(); ++k)
      if (auto reason = judged(run.words[k], plain && !literal_words(run), true)) return reason;
  }
  return std::nullopt;
}

}  // namespace kestrune::commands::permissions
