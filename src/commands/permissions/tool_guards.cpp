#include "commands/permissions/tool_guards.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <span>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/real_path.h"
#include "base/shell_quoting.h"
#include "base/unicode_case.h"
#include "commands/permissions/command_reading.h"
#include "commands/permissions/command_words.h"
#include "commands/permissions/git_logins.h"
#include "commands/permissions/git_program_names.h"
#include "commands/permissions/git_programs.h"
#include "commands/permissions/git_reads.h"
#include "commands/permissions/git_repositories.h"
#include "commands/permissions/linked_files.h"
#include "commands/permissions/read_paths.h"
#include "commands/permissions/sed_scripts.h"
#include "commands/permissions/settings_sources.h"
#include "commands/permissions/text_runners.h"
#include "commands/permissions/unknown_line_parts.h"
#include "commands/permissions/word_expansion.h"
#include "tool_shell_exec/shell_guard.h"
#include "tools/tool_arguments.h"
#include "tools/tool_table.h"

namespace kestrune::commands::permissions {
namespace {

using Pattern = std::pair<std::string_view, std::string_view>;
using command_words::names_long_option;

constexpr std::array<Pattern, 9> kDestructive = {{
    {"rm -rf /", "Recursive delete of root filesystem"},
    {"rm -rf ~", "Recursive delete of home directory"},
    {"rm -rf /*", "Recursive delete of root filesystem"},
    {":/dev/", "Direct device access"},
    {"mkfs", "Filesystem formatting"},
    {"dd if=", "Raw disk write"},
    {"> /dev/sd", "Raw disk write"},
    {"chmod 777 /", "Unsafe permission change on root"},
    {":(){ :|:& };:", "Fork bomb"},
}};

constexpr std::array<Pattern, 17> kBlocking = {{
    {"tail --follow", "Blocking follow mode — use tail without --follow"},
    {"watch ", "watch runs indefinitely"},
    {"less ", "Interactive pager — use cat or head instead"},
    {"more ", "Interactive pager — use cat or head instead"},
    {"vim ", "Interactive editor"},
    {"nano ", "Interactive editor"},
    {"emacs ", "Interactive editor"},
    {"journalctl -f", "Blocking follow mode"},
    {"docker logs -f", "Blocking follow mode — use docker logs without -f"},
    {"docker logs --follow", "Blocking follow mode"},
    {"kubectl logs -f", "Blocking follow mode"},
    {"dmesg -w", "Blocking watch mode"},
    {"dmesg --follow", "Blocking follow mode"},
    {"nc -l", "Blocking listen mode"},
    {"ncat -l", "Blocking listen mode"},
    {"python -m http.server", "Blocking HTTP server"},
    {"python3 -m http.server", "Blocking HTTP server"},
}};

constexpr std::array<std::string_view, 12> kProtectedPaths = {
    "/etc/", "/root/", "/.ssh/", "/usr/bin/", "/usr/local/bin/", "/System/",
    ".env",  "credentials", "id_rsa", "id_ed25519", ".pem", ".key"};

constexpr std::array<std::string_view, 9> kHighRisk = {
    "rm -rf", "rm -r", "git push", "git reset --hard", "npm install -g", "sudo", "curl | sh", "curl | bash",
    "wget -o - | sh"};

std::string lower(std::string_view text) { return base::unicode_lower(text); }

std::mutex lookup_mutex;
ExtensionPermissionLookup& extension_lookup() {
  static ExtensionPermissionLookup lookup;
  return lookup;
}

// Both execute_command and verify_build_or_test hand their text to a shell.
bool runs_shell_text(std::string_view tool) {
  return tool == "execute_command" || tool == "execute_code" || tool == "verify_build_or_test";
}

// The interpreters that run whatever text reaches them on standard input or after -c / -e.
bool is_interpreter(std::string_view program) {
  static constexpr std::string_view kNames[] = {"sh",   "bash", "dash", "zsh", "ksh",    "mksh", "ash", "fish", "busybox",
                                                "perl", "ruby", "node", "php", "nodejs", "lua",  "deno", "bun",
                                                "expect", "tclsh"};
  return std::ranges::find(kNames, program) != std::end(kNames) || program.starts_with("python");
}

bool runs_inline_code(const ProgramRun& run) {
  static constexpr std::string_view kFlags[] = {"-c", "-e", "-E", "--eval", "-r", "--command", "-p", "--print"};
  return std::ranges::any_of(run.words.begin() + 1, run.words.end(), [](const std::string& word) {
    return std::ranges::find(kFlags, word) != std::end(kFlags);
  });
}

bool is_option(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

// One command as the tables read it: lower-cased words, the program first; a recursive rm in any
// spelling reads "rm -rf", chmod without its options.
struct TableRun {
  const ProgramRun* run = nullptr;
  std::string program;
  std::vector<std::string> words;
  // The command's words after brace expansion ("{rm,-rf,/}" is "rm -rf /"), each with whether it
  // was quoted; a word too large to expand stays as written.
  std::vector<std::pair<std::string, bool>> written;
};

TableRun table_run(const ProgramRun& run) {
  TableRun table{&run, {}, {}, {}};
  for (std::size_t i = 0; i < run.words.size(); ++i) {
    const WordMarks marks = i < run.marks.size() ? run.marks[i] : WordMarks{};
    std::optional<std::vector<std::string>> braced;
    if (marks.expands && run.words[i].find('{') != std::string::npos) braced = expand_braces_of(run.words[i], kMostNames);
    if (!braced) braced = std::vector<std::string>{run.words[i]};
    for (auto& word : *braced) table.written.emplace_back(std::move(word), marks.quoted);
  }
  if (table.written.empty()) table.written.emplace_back(run.words.empty() ? std::string() : run.words.front(), false);
  // The program as the reader named it, or the first word the expansion made.
  const bool program_expanded = !run.words.empty() && table.written.front().first != run.words.front();
  table.program = lower(program_expanded ? command_words::base_name(table.written.front().first) : run.program);
  const bool rm = table.program == "rm";
  const bool drops_options = rm || table.program == "chmod";
  bool recursive = false;
  bool options_done = false;
  table.words.push_back(table.program);
  for (std::size_t i = 1; i < table.written.size(); ++i) {
    std::string word = lower(home_spelled(table.written[i].first));
    // tail takes "--fo" for --follow as well.
    if (table.program == "tail" && names_long_option(word, "--follow") && !word.starts_with("--follow"))
      word = "--follow" + (word.find('=') == std::string::npos ? std::string() : word.substr(word.find('=')));
    if (drops_options && !options_done) {
      if (word == "--") {
        options_done = true;
        continue;
      }
      if (is_option(word)) {
        // "--r", "--rec": rm takes a long option's beginning too, and no other of its options begins so.
        const bool long_recursive = names_long_option(word, "--recursive");
        if (long_recursive || (!word.starts_with("--") && word.find('r') != std::string::npos)) recursive = true;
        continue;
      }
    }
    table.words.push_back(std::move(word));
  }
  if (rm && recursive) table.words.insert(table.words.begin() + 1, "-rf");
  return table;
}

// A table row over words: "less " is a program whose name ends so and that is given something;
// "docker logs -f" is the program, then the words in order, the last one as a beginning.
bool matches(const TableRun& table, std::string_view pattern) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0; at < pattern.size();) {
    const auto blank = std::min(pattern.find(' ', at), pattern.size());
    if (blank > at) parts.push_back(pattern.substr(at, blank - at));
    at = blank + 1;
  }
  if (parts.empty()) return false;
  if (parts.size() == 1)
    return table.program.ends_with(parts[0]) && (table.words.size() > 1 || !table.run->redirects.empty());
  if (table.program != parts[0]) return false;
  std::size_t at = 1;
  for (std::size_t k = 1; k < parts.size(); ++k) {
    const bool last = k + 1 == parts.size();
    while (at < table.words.size() && !(last ? table.words[at].starts_with(parts[k]) : table.words[at] == parts[k]))
      ++at;
    if (at == table.words.size()) return false;
    ++at;
  }
  return true;
}

bool any_word(const TableRun& table, auto&& test) {
  if (std::ranges::any_of(table.words.begin() + 1, table.words.end(), test)) return true;
  return std::ranges::any_of(table.run->redirects, [&](const Redirection& r) { return test(lower(r.target)); });
}

bool writes_target_from(const TableRun& table, std::string_view start) {
  return std::ranges::any_of(table.run->redirects, [&](const Redirection& r) {
    return writes_file(r) && lower(r.target).starts_with(start);
  });
}

using RunTest = bool (*)(const TableRun&);
struct WordRow {
  RunTest test;
  std::string_view reason;
};

// The destructive rows read over the words of every command the line starts.
const std::array<WordRow, 9> kDestructiveWords = {{
    {[](const TableRun& t) { return matches(t, "rm -rf /"); }, "Recursive delete of root filesystem"},
    {[](const TableRun& t) { return matches(t, "rm -rf ~"); }, "Recursive delete of home directory"},
    {[](const TableRun& t) { return any_word(t, [](std::string_view w) { return w.find(":/dev/") != w.npos; }); },
     "Direct device access"},
    {[](const TableRun& t) { return t.program.find("mkfs") != std::string::npos; }, "Filesystem formatting"},
    {[](const TableRun& t) { return matches(t, "dd if="); }, "Raw disk write"},
    {[](const TableRun& t) { return matches(t, "dd of=/dev/"); }, "Raw disk write"},
    {[](const TableRun& t) { return writes_target_from(t, "/dev/sd"); }, "Raw disk write"},
    {[](const TableRun& t) { return matches(t, "chmod 777 /"); }, "Unsafe permission change on root"},
    {nullptr, "Fork bomb"},  // read over the text: it is no command's words
}};

std::optional<Block> words_verdict(const std::vector<ProgramRun>& runs, const std::vector<std::string>& texts) {
  std::vector<TableRun> tables;
  tables.reserve(runs.size());
  for (const auto& run : runs) tables.push_back(table_run(run));
  for (const auto& [test, reason] : kDestructiveWords) {
    const bool hit = test ? std::ranges::any_of(tables, test) : std::ranges::any_of(texts, [](const std::string& text) {
      return text.find(":(){ :|:& };:") != std::string::npos;
    });
    if (hit) return Block{"Blocked by security policy: " + std::string(reason)};
  }
  for (const auto& [pattern, reason] : kBlocking)
    if (std::ranges::any_of(tables, [&](const TableRun& t) { return matches(t, pattern); }))
      return Block{"Blocked: " + std::string(reason)};
  // tail given -f anywhere on the line, as the row reads it; or a cluster of tail's own with f.
  const auto tail_follows = [&](const TableRun& t) {
    return t.program == "tail" && std::ranges::any_of(t.words.begin() + 1, t.words.end(), [](std::string_view w) {
             return is_option(w) && !w.starts_with("--") && w.find('f') != w.npos;
           });
  };
  const bool tail = std::ranges::any_of(tables, [](const TableRun& t) { return t.program == "tail"; });
  const bool dash_f = std::ranges::any_of(tables, [](const TableRun& t) {
    return std::ranges::any_of(t.words.begin() + 1, t.words.end(), [](std::string_view w) { return w.starts_with("-f"); });
  });
  if ((tail && dash_f) || std::ranges::any_of(tables, tail_follows))
    return Block{"Blocked: tail -f blocks forever — use tail without -f"};
  if (std::ranges::any_of(tables, [](const TableRun& t) { return matches(t, "vi "); }))
    return Block{"Blocked: Interactive editor"};
  return std::nullopt;
}

// Code in a language that is not a shell has no words to read: the rows are read over its text.
std::optional<Block> table_verdict(std::string_view text_as_written) {
  const std::string text = lower(text_as_written);
  for (const auto& [pattern, reason] : kDestructive)
    if (text.find(pattern) != std::string::npos) return Block{"Blocked by security policy: " + std::string(reason)};
  for (const auto& [pattern, reason] : kBlocking)
    if (text.find(pattern) != std::string::npos) return Block{"Blocked: " + std::string(reason)};
  if (text.find("tail") != std::string::npos && text.find(" -f") != std::string::npos)
    return Block{"Blocked: tail -f blocks forever — use tail without -f"};
  if (text.find("vi ") != std::string::npos) return Block{"Blocked: Interactive editor"};
  return std::nullopt;
}

std::optional<std::string_view> high_risk_pattern(std::string_view text_as_written) {
  const std::string text = lower(text_as_written);
  for (std::string_view pattern : kHighRisk)
    if (text.find(pattern) != std::string::npos) return pattern;
  return std::nullopt;
}

// Words of a command as the texts the user reads name them: a line bash reads back as the same
// command. Read by a shell, the assignments in front are written as such, and a "time" or
// "coproc" in front stays bash's own word, what follows it starting a command again. With no
// shell reading the words (`shell_read` false) the first is the program whatever it looks like,
// and is quoted where bash would read it otherwise ("'time' make", "'X=1' make").
std::string joined_command(std::span<const std::string> words, bool shell_read) {
  if (shell_read && !words.empty() && (words.front() == "time" || words.front() == "coproc"))
    return words.size() == 1 ? words.front() : words.front() + " " + joined_command(words.subspan(1), shell_read);
  std::size_t assignments = 0;
  while (shell_read && assignments < words.size() && command_words::is_assignment(words[assignments])) ++assignments;
  return base::shell_line(words, assignments);
}

std::string joined_words(const std::vector<std::string>& words) { return joined_command(words, true); }

bool names_home(std::string_view word) { return word == "~" || word == "~/"; }

bool protected_path(std::string_view path) {
  const std::string text = lower(path);
  return std::ranges::any_of(kProtectedPaths, [&](std::string_view pattern) { return text.find(lower(pattern)) != text.npos; });
}

// A size that leaves less than there was: 0 in any unit, or a relative cut.
bool cuts_size(std::string_view size) {
  if (size.empty()) return false;
  if (size.front() == '-' || size.front() == '<' || size.front() == '/' || size.front() == '%') return true;
  const auto digits = size.substr(0, size.find_first_not_of("0123456789"));
  return !digits.empty() && digits.find_first_not_of('0') == std::string_view::npos;
}

bool truncates(const TableRun& t) {
  for (std::size_t i = 1; i < t.words.size(); ++i) {
    const std::string& w = t.words[i];
    if ((w == "-s" || w == "--size") && i + 1 < t.words.size() && cuts_size(t.words[i + 1])) return true;
    if (w.starts_with("--size=") && cuts_size(std::string_view(w).substr(7))) return true;
    if (w.starts_with("-s") && w.size() > 2 && cuts_size(std::string_view(w).substr(2))) return true;
  }
  return false;
}

bool removes(std::string_view program) {
  return program == "rm" || program == "rmdir" || program == "shred" || program == "unlink";
}

// A high-risk row over one command: word by word ("git push" is git given push, however quoted),
// or as text over the words written without quotes; a row's text inside a quoted argument is what
// the program is handed, not what runs ("grep 'rm -rf /' notes.md").
std::optional<std::string_view> run_high_risk_pattern(const TableRun& table) {
  // Programs whose arguments are a command line of their own (on another machine, in a
  // container, as another user, in a terminal): there a quoted argument is what runs.
  static constexpr std::string_view kCommandRunners[] = {
      "ssh",    "su",   "runuser", "docker", "podman", "kubectl", "watch",  "script", "flock",
      "parallel", "systemd-run", "nsenter", "unshare", "firejail", "bwrap", "tmux", "screen"};
  const bool runs_words = std::ranges::find(kCommandRunners, table.program) != std::end(kCommandRunners);
  std::string unquoted;
  for (const auto& [word, quoted] : table.written) {
    if (!runs_words && quoted) continue;
    unquoted += (unquoted.empty() ? "" : " ") + lower(home_spelled(word));
  }
  for (std::string_view pattern : kHighRisk)
    if (matches(table, pattern) || unquoted.find(pattern) != std::string::npos) return pattern;
  return std::nullopt;
}

// An awk program that hands text to a shell: system(), a command piped into getline ("cmd" |
// getline, gawk's |&), or print's output piped into one (print ... | "cmd"). A "|" of a regular
// expression after a print counts too: asked once more rather than read wrong.
bool awk_runs_commands(std::string_view text) {
  if (text.find("system") != std::string_view::npos || text.find("|&") != std::string_view::npos) return true;
  for (std::size_t at = text.find('|'); at != std::string_view::npos; at = text.find('|', at + 1)) {
    if ((at + 1 < text.size() && text[at + 1] == '|') || (at > 0 && text[at - 1] == '|')) continue;  // "||"
    const auto next = text.find_first_not_of(" \t", at + 1);
    if (next != std::string_view::npos && text.substr(next).starts_with("getline")) return true;
    if (text.substr(0, at).find("print") != std::string_view::npos) return true;
  }
  return false;
}

// Why the guard marks one command high risk, or nothing.
std::optional<std::string> run_risk(const ProgramRun& run) {
  if (run.elevated) return "it runs with raised privileges";
  const TableRun t = table_run(run);
  if (auto pattern = run_high_risk_pattern(t))
    return "it matches the high-risk pattern '" + std::string(*pattern) + "'";
  if (auto reason = credential_risk(run)) return reason;
  if (run.unreadable_expansion) return "a word holds an expansion that cannot be read before it runs";
  // The shell builds the program's name when it runs ("a=r; b=m; $a$b -rf /").
  const std::string command_word = home_spelled(run.words.front());
  if (!run.program.empty() && command_word.find_first_of("$`") != std::string::npos)
    return "the program's name is built from variables";
  if (auto text = command_text_risk(run)) return text;
  // A shell given BASH_ENV or ENV first runs a file the question does not show.
  if (run.runs_startup_file) return "it runs code given on the line or through a pipe";
  // Text fed to an interpreter ("curl … | sh", "bash <(curl …)", "python3 - <<EOF", "python3 -c …")
  // is code nobody has read in a file.
  if (is_interpreter(t.program) &&
      (run.piped_into || run.fed_text || runs_inline_code(run) ||
       std::ranges::any_of(run.words, [](const std::string& w) { return w.find("<()") != std::string::npos; })))
    return "it runs code given on the line or through a pipe";
  if (removes(t.program) && run.launched) return "it removes files through a launcher";
  if (t.program == "find") {
    for (std::size_t i = 1; i < t.words.size(); ++i) {
      if (t.words[i] == "-delete") return "find deletes files";
      const bool exec = t.words[i] == "-exec" || t.words[i] == "-execdir" || t.words[i] == "-ok" || t.words[i] == "-okdir";
      if (exec && i + 1 < t.words.size()) {
        const auto slash = t.words[i + 1].rfind('/');
        if (removes(slash == std::string::npos ? t.words[i + 1] : t.words[i + 1].substr(slash + 1)))
          return "find deletes files";
      }
    }
  }
  // Also as git reads its command line when started as its own program git-clean.
  const auto git = git_words(run);
  const bool git_clean = (t.program == "git" && std::ranges::find(t.words, "clean") != t.words.end()) ||
                         (git && std::ranges::find(*git, "clean") != git->end());
  if (git_clean &&
      std::ranges::any_of(t.words.begin() + 1, t.words.end(), [](std::string_view w) {
        return w == "--force" || (is_option(w) && !w.starts_with("--") && w.find('f') != w.npos);
      }))
    return "git clean deletes untracked files";
  if (t.program == "mv" && std::ranges::any_of(t.words.begin() + 1, t.words.end(), names_home))
    return "it moves the home folder";
  if (t.program == "truncate" && truncates(t)) return "truncate cuts files short";
  if (t.program.ends_with("awk") && std::ranges::any_of(t.words.begin() + 1, t.words.end(), awk_runs_commands))
    return "awk runs shell commands";
  for (const auto& redirection : run.redirects) {
    if (!writes_file(redirection)) continue;
    const std::string target = home_spelled(redirection.target);
    if (target.starts_with("~")) return "a redirection writes into the home folder";
    if (protected_path(target)) return "a redirection writes a sensitive path";
    if (target.starts_with("/dev/")) return "a redirection writes a device";
  }
  // A command text env -S splits, or find -exec and xargs hand a shell with the names they add: as
  // sed's "e" or awk's system(), what runs is a text of another program's (its own reasons above
  // name what it does).
  if (run.handed_text)
    return run.handed_text->runner + " runs the command text " + command_words::in_quotes(run.handed_text->text);
  return std::nullopt;
}

// The tables on the words of every command the line would start, each read through its
// launchers; code in another language on its text.
std::optional<Block> shell_text_verdict(std::string_view tool_name, std::string_view arguments,
                                       CommandWords words = CommandWords::tool) {
  const CallReading reading = read_tool_call(tool_name, arguments, words);
  if (!reading.language.empty() || (tool_name == "execute_code" && reading.texts.empty()))
    return table_verdict(arguments);
  return words_verdict(reading.runs, reading.texts);
}

bool writes_paths(std::string_view tool) {
  return tool == "write_file" || tool == "edit_file" || tool == "search_and_replace_in_file" ||
         tool == "replace_lines" || tool == "move_to_trash";
}

// The file tools whose answer carries what the file holds: its content, or an edit's diff.
bool shows_content(std::string_view tool) {
  return tool == "read_file" || tool == "read_full_file" || tool == "edit_file" ||
         tool == "search_and_replace_in_file" || tool == "replace_lines" || tool == "preview_edit";
}

std::vector<std::string> candidate_paths(const nlohmann::json& args) {
  std::vector<std::string> paths;
  if (!args.is_object()) return paths;
  if (auto path = args.find("path"); path != args.end()) {
    if (path->is_string()) paths.push_back(path->get<std::string>());
  } else if (auto file_path = args.find("file_path"); file_path != args.end() && file_path->is_string()) {
    paths.push_back(file_path->get<std::string>());
  }
  if (auto list = args.find("paths"); list != args.end() && list->is_array())
    for (const auto& item : *list)
      if (item.is_string()) paths.push_back(item.get<std::string>());
  return paths;
}

std::optional<Block> protected_path_verdict(std::string_view tool, const nlohmann::json& args) {
  const std::string_view verb = tool == "move_to_trash" ? "delete" : "modify";
  for (const auto& path : candidate_paths(args)) {
    const std::string text = lower(path);
    for (std::string_view pattern : kProtectedPaths)
      if (text.find(lower(pattern)) != std::string::npos)
        return Block{"Cannot " + std::string(verb) + " sensitive path containing '" + std::string(pattern) + "'"};
    // A repository's configuration and hooks are commands git runs on the next status or commit.
    if (base::names_git_folder(path)) return Block{"Cannot " + std::string(verb) + " sensitive path containing '.git/'"};
  }
  return std::nullopt;
}

ToolCallVerdict installed_tool_verdict(const agent::tools::ToolEntry& tool, std::string_view name, bool sandboxed) {
  using agent::tools::GuardRule;
  switch (tool.guard) {
    case GuardRule::unasked:
      return Allow{};
    case GuardRule::by_extension_permission:
      return extension_tool_permission(name) == "whitelist" ? ToolCallVerdict(Allow{}) : ToolCallVerdict(Ask{});
    case GuardRule::asks_unless_sandboxed:
      return sandboxed ? ToolCallVerdict(Allow{}) : ToolCallVerdict(Ask{});
    case GuardRule::by_tier:
      break;
  }
  return tool.tier == agent::tools::ToolPermission::allowed ? ToolCallVerdict(Allow{}) : ToolCallVerdict(Ask{});
}

}  // namespace

void set_extension_permission_lookup(ExtensionPermissionLookup lookup) {
  std::lock_guard lock(lookup_mutex);
  extension_lookup() = std::move(lookup);
}

std::optional<std::string> extension_tool_permission(std::string_view tool_name) {
  ExtensionPermissionLookup lookup;
  {
    std::lock_guard lock(lookup_mutex);
    lookup = extension_lookup();
  }
  if (!lookup) return std::nullopt;
  return lookup(tool_name);
}

ToolCallVerdict classify_tool_call(std::string_view tool_name, std::string_view arguments, bool sandboxed) {
  // A sandbox runs execute_command's line through its bash; outside one the shell tool starts the
  // program with its own words.
  if (runs_shell_text(tool_name))
    if (auto blocked = shell_text_verdict(tool_name, arguments, sandboxed ? CommandWords::shell : CommandWords::tool))
      return *blocked;
  if (writes_paths(tool_name)) {
    const auto args = nlohmann::json::parse(arguments, nullptr, false);
    if (auto blocked = protected_path_verdict(tool_name, args)) return *blocked;
    if ((tool_name == "edit_file" || tool_name == "search_and_replace_in_file") && args.is_object()) {
      if (auto dry_run = args.find("dry_run"); dry_run != args.end() && dry_run->is_boolean() && dry_run->get<bool>())
        return Allow{};
    }
  }
  // A read of a store of git's logins is put to the user, whatever the tool's own rule.
  if (!runs_commands(tool_name) && credential_read_risk(tool_name, arguments)) return Ask{};
  if (const auto* tool = agent::tools::called_tool(tool_name)) return installed_tool_verdict(*tool, tool_name, sandboxed);
  return Ask{};
}

std::optional<Block> shell_tool_refusal(std::string_view tool_name, std::string_view arguments) {
  if (tool_name != "execute_command") return std::nullopt;
  const auto args = nlohmann::json::parse(arguments, nullptr, false);
  // The tool reads its arguments so (a call that is no object runs nothing it would refuse here).
  if (!args.is_object()) return std::nullopt;
  tool_shell_exec::ShellExecInput input;
  input.command = agent::tools::args::text(args, "command");
  input.args = agent::tools::args::text_list(args, "args");
  auto admitted = tool_shell_exec::validate_shell_command(tool_shell_exec::build_shell_request(input));
  if (admitted) return std::nullopt;
  return Block{admitted.error().display()};
}

std::optional<Block> resolved_path_verdict(std::string_view tool_name, std::string_view arguments,
                                           std::string_view project) {
  // move_to_trash moves a link itself, never what it points to.
  const bool writes = writes_paths(tool_name) && tool_name != "move_to_trash";
  const bool shows = shows_content(tool_name);
  if ((!writes && !shows) || project.empty()) return std::nullopt;
  const auto args = nlohmann::json::parse(arguments, nullptr, false);
  auto root = base::resolve_with_symlinks(std::filesystem::path(project));
  if (!root) return std::nullopt;
  for (const auto& written : candidate_paths(args)) {
    std::filesystem::path path(written);
    if (path.is_relative()) path = std::filesystem::path(project) / path;
    auto real = base::resolve_with_symlinks(path);
    // A path out of the project is the tools' own refusal; inside it, only the part below the
    // project folder is read, as the folder's own name is the user's choice.
    if (!real || !base::path_inside(*real, *root)) continue;
    const nlohmann::json inside = {{"path", real->lexically_relative(*root).generic_string()}};
    if (writes)
      if (auto blocked = protected_path_verdict(tool_name, inside)) return blocked;
    // The tool cannot ask: a file whose other names may be outside the project or protected is
    // refused, and a command reading it asks (its question says why).
    ReadBudget budget;
    if (shows) note_other_names(*real, *root, written, budget);
    if (!budget.linked.empty())
      return Block{std::string(writes ? "Cannot modify " : "Cannot read ") + command_words::in_quotes(written) +
                   ": it is a hard link, and the same file may have a name outside the project or a protected one"};
  }
  return std::nullopt;
}

bool command_needs_approval(std::string_view arguments) {
  return call_high_risk_reason("execute_command", arguments).has_value();
}

namespace {

// The high-risk reasons of what the guard reads, before what it does not know.
std::optional<std::string> known_high_risk_reason(std::string_view tool_name, std::string_view arguments,
                                                  std::string_view project, const CallReading& reading) {
  for (const auto& run : reading.runs)
    if (auto reason = run_risk(run)) return reason;
  if (auto reason = git_line_risk(reading.runs, reading.texts, project)) return reason;
  if (auto reason = settings_sources_risk(reading.runs, reading.texts, project)) return reason;
  if (auto reason = credential_read_risk(tool_name, arguments)) return reason;
  // A shell line was read as commands above; code in another language, build script settings
  // and arguments that are no object have no words, so their text is read.
  if (runs_shell_text(tool_name) && reading.language.empty() && !reading.texts.empty()) return std::nullopt;
  if (auto pattern = high_risk_pattern(arguments))
    return "it matches the high-risk pattern '" + std::string(*pattern) + "'";
  for (const auto& text : reading.texts)
    if (auto pattern = high_risk_pattern(text)) return "it matches the high-risk pattern '" + std::string(*pattern) + "'";
  return std::nullopt;
}

// What of a shell line the guard does not know, after every more telling reason.
std::optional<std::string> unknown_line_reason(std::string_view tool_name, std::string_view project,
                                               const CallReading& reading) {
  if (!runs_shell_text(tool_name) || !reading.language.empty()) return std::nullopt;
  return unknown_part_reason(reading.runs, reading.texts, project);
}

}  // namespace

std::optional<std::string> call_high_risk_reason(std::string_view tool_name, std::string_view arguments,
                                                 std::string_view project) {
  if (!runs_commands(tool_name)) return credential_read_risk(tool_name, arguments);
  const CallReading reading = read_tool_call(tool_name, arguments);
  if (auto reason = known_high_risk_reason(tool_name, arguments, project, reading)) return reason;
  return unknown_line_reason(tool_name, project, reading);
}

bool runs_commands(std::string_view tool_name) {
  return runs_shell_text(tool_name) || tool_name == "create_build_script";
}

namespace {

// The programs whose every call only reads, and git's reading subcommands: an approval of one
// covers its later calls whatever their arguments, as long as none leads out of the project and
// the same assignments and launchers stand in front. The program is named as written, so a
// "./git" of the project's own is another program. Its words: what stands in front, the program
// and the subcommand; none when calls of it are remembered only as written.
std::vector<std::string> general_words(const ProgramRun& run) {
  static constexpr std::string_view kReaders[] = {"ls", "cat", "head", "tail", "wc", "stat", "pwd", "du", "grep"};
  static constexpr std::string_view kGitReaders[] = {"status", "log", "diff", "show"};
  // Fed its words by another program (xargs, a pipe, a list of names) it may read what the user
  // never saw named.
  if (run.elevated || run.piped_into || run.words_from_input) return {};
  // A command of a shell's text is remembered with that text, so as written only.
  if (run.in_text) return {};
  if (std::ranges::any_of(run.words, [](const std::string& w) { return names_long_option(w, "--files0-from"); })) return {};
  std::vector<std::string> front = run.prefix;
  front.push_back(run.words.front());
  if (std::ranges::find(kReaders, run.program) != std::end(kReaders)) return front;
  if (run.program != "git" || run.words.size() < 2) return {};
  if (std::ranges::find(kGitReaders, run.words[1]) == std::end(kGitReaders)) return {};
  // Options that write a file or start a program of the user's configuration.
  for (const auto& word : run.words)
    if (word.starts_with("--output") || word.starts_with("--ext-diff") || word == "-o") return {};
  front.push_back(run.words[1]);
  return front;
}

// The key an approval of the general form is remembered by: its words joined by blanks.
std::string general_key(const std::vector<std::string>& words) {
  std::string key;
  for (const auto& word : words) key += (key.empty() ? "" : " ") + word;
  return key;
}

// The whole command: what stands in front, the program and its words, the pipe and redirections.
std::string exact_key(const ProgramRun& run) {
  std::string key = run.piped_into ? "|" : "";
  for (const auto& word : run.prefix) key += word + '\x1f';
  key += '\x1d';
  for (const auto& word : run.words) key += word + '\x1f';
  for (const auto& redirection : run.redirects) key += '\x1e' + redirection.op + '\x1f' + redirection.target + '\x1f' + redirection.body;
  return key;
}

// With CDPATH set, bash looks a cd's bare folder name up there first: the folder may not be the
// one named.
bool cdpath_may_lead_elsewhere(std::string_view target) {
  const bool from_here = target.starts_with('/') || target.starts_with("./") || target.starts_with("../") ||
                         target == "." || target == "..";
  const char* cdpath = std::getenv("CDPATH");
  return cdpath && *cdpath && !from_here;
}

// Why one command is no read inside the project: a word of it, or of what stands in front (an
// assignment by its value, unless the value names only what the app has already: "HOME=$HOME",
// "PATH=/usr/bin:$PATH", read so with `inherited`), or a file it reads through a redirection, or
// what it walks, or what git prints of the files its repository keeps. Everything read counts
// against the call's budget.
std::optional<std::string> run_outside(const ProgramRun& run, std::string_view project, std::string_view folder,
                                       bool folder_known, bool inherited, ReadBudget& budget) {
  constexpr WordMarks kUnknown{false, true};  // expansions were not recorded: read as possible
  const auto front_outside = [&](const std::string& word) -> std::optional<std::string> {
    const auto equals = word.find('=');
    const bool assignment = equals != std::string::npos && !word.starts_with('-');
    if (assignment && command_words::is_assignment(word) &&
        names_own_values(command_words::assigned_name(word), std::string_view(word).substr(equals + 1), project, inherited))
      return std::nullopt;
    return word_outside(assignment ? std::string_view(word).substr(equals + 1) : std::string_view(word), kUnknown,
                        project, budget, folder);
  };
  for (const auto& word : run.prefix)
    if (auto reason = front_outside(word)) return reason;
  // Assignments alone: each by its value.
  if (run.program.empty())
    for (const auto& word : run.words)
      if (auto reason = front_outside(word)) return reason;
  // cd without a folder goes to the home folder, "cd -" to $OLDPWD, which the shell inherits.
  if (run.program == "cd") {
    std::size_t at = 1;
    while (at < run.words.size() && is_option(run.words[at]) && run.words[at] != "--") ++at;
    if (at < run.words.size() && run.words[at] == "--") ++at;
    if (at >= run.words.size()) return outside_text(joined_words(run.words));
    const std::string& target = run.words[at];
    if (target == "-") return unreadable_text("-");
    if (cdpath_may_lead_elsewhere(target)) return unreadable_text(target);
  }
  // echo prints its words and opens none of them; a pattern or script is no file either.
  const bool names_no_file = run.program == "echo";
  const auto files = named_files(run);
  for (std::size_t i = 1; i < run.words.size() && !names_no_file; ++i) {
    const WordMarks& marks = i < run.marks.size() ? run.marks[i] : kUnknown;
    auto reason = files.empty() ? word_outside(run.words[i], marks, project, budget, folder)
                  : files[i]    ? name_outside(home_spelled(*files[i]), run.words[i], marks, project, budget, folder)
                                : std::nullopt;
    if (reason) return reason;
  }
  // An awk program opening files of its own: which is not read here.
  if (auto reason = awk_program_outside(run)) return reason;
  // The files sed's script reads and writes, named inside it.
  if (run.program == "sed")
    for (const auto& file : sed_commands(run.words).files)
      if (auto reason = word_outside(file, WordMarks{true, false}, project, budget, folder)) return reason;
  for (const auto& redirection : run.redirects)
    if (writes_file(redirection)) return "a redirection writes " + command_words::in_quotes(redirection.target);
  for (const auto& redirection : run.redirects) {
    // What a command reads from a file; written files were refused above.
    if (feeds_text(redirection) || !redirection.op.starts_with('<') || redirection.op == "<&") continue;
    if (auto reason = word_outside(redirection.target, kUnknown, project, budget, folder)) return reason;
  }
  if (auto reason = walk_outside(run, project, budget, folder)) return reason;
  const auto git = as_git_run(run);
  return git_outside(git ? *git : run, project, folder_known ? (folder.empty() ? project : folder) : std::string_view(),
                     budget);
}

// A line whose commands run one after the other, each only when the one before succeeded
// ("cd build && cmake .."): no other list, pipe, group, subshell or substitution, so that a cd
// leads every later command of the line into its folder or none runs. Redirections ("> /dev/null",
// "2>&1", "&> log") change no order: one that fails fails its command, and "&&" runs no more.
// With `in_turn`, also ";", "||" and line breaks, and no loop: each command then runs once, in
// the folder the cds before it that succeeded led to.
bool and_list_only(std::string_view text, bool in_turn = false) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char before = i > 0 ? text[i - 1] : '\0';
    const char after = i + 1 < text.size() ? text[i + 1] : '\0';
    if ((c == '&' && after == '&') || (in_turn && c == '|' && after == '|')) {
      ++i;
      continue;
    }
    if (in_turn && (c == ';' || c == '\n')) continue;
    // ">&", "<&" copy a descriptor, "&>" sends both outputs to a file, ">|" writes over one.
    if ((c == '&' && (before == '>' || before == '<' || after == '>')) || (c == '|' && before == '>')) continue;
    if (std::string_view(";|&()`{}\n\r").find(c) != std::string_view::npos) return false;
    if (c == '$' && after == '(') return false;
  }
  return true;
}

// Whether a word of the text is one of bash's words that run commands again ("while", "until",
// "do", "done"), which the reader does not keep among a command's words.
bool holds_loop_word(std::string_view text) {
  static constexpr std::string_view kLoopWords[] = {"while", "until", "do", "done"};
  for (std::size_t at = 0; at < text.size();) {
    const auto start = text.find_first_not_of(" \t\n;&|", at);
    if (start == std::string_view::npos) break;
    const auto end = std::min(text.find_first_of(" \t\n;&|", start), text.size());
    if (std::ranges::find(kLoopWords, text.substr(start, end - start)) != std::end(kLoopWords)) return true;
    at = end;
  }
  return false;
}

// A folder a command of the line may run in: as bash names it (its $PWD, which "cd .." reads)
// and as the system finds it (where the programs' relative names lead).
struct Place {
  std::filesystem::path logical;
  std::filesystem::path real;
  bool made = false;  // not there yet: an earlier command of the line may make it
};

// Where a cd or pushd naming a folder leads from `from`: bash takes the name against the logical
// folder ("cd -L"), and where that is no folder, or with -P, against the real one. A reason to
// ask when the folder cannot be told before it runs, or is outside the project. Nothing is added
// for a cd that names none (its words were judged already: the home folder, "-"), or for a folder
// that is not there (the cd fails) unless a plain "cd FOLDER" names it: an earlier command of the
// line may make it ("mkdir -p build && cd build"), and it is then the folder of that name, judged
// as such (`made`).
std::optional<std::string> cd_places(const ProgramRun& run, const Place& from, const std::filesystem::path& root,
                                     std::vector<Place>& into) {
  std::size_t at = 1;
  bool physical = false;
  for (; at < run.words.size() && run.words[at].size() > 1 && run.words[at].front() == '-' && run.words[at] != "--"; ++at)
    if (run.program == "cd" && run.words[at].find('P') != std::string::npos) physical = true;
  if (at < run.words.size() && run.words[at] == "--") ++at;
  // pushd and popd without a folder turn to one the line was in already; -n changes none.
  if (at >= run.words.size() || (run.program != "cd" && run.program != "pushd")) return std::nullopt;
  const std::string& target = run.words[at];
  if (run.program == "pushd" && (target.starts_with('+') || target.starts_with('-'))) return std::nullopt;
  if (at + 1 < run.words.size()) return std::nullopt;  // more than one folder: bash refuses the cd
  if (target == "-" || target.starts_with('~') || holds_expansion(target) ||
      (at < run.marks.size() && (run.marks[at].expands || run.marks[at].unreadable)))
    return unreadable_text(target);
  const std::filesystem::path named(target);
  std::vector<std::filesystem::path> ways;
  if (!physical) ways.push_back((named.is_absolute() ? named : from.logical / named).lexically_normal());
  ways.push_back(named.is_absolute() ? named : from.real / named);
  for (const auto& way : ways) {
    auto real = base::resolve_with_symlinks(way);
    std::error_code error;
    if (!real || !std::filesystem::is_directory(*real, error)) continue;
    if (!base::path_inside(*real, root) || !base::path_inside(way.lexically_normal(), root)) return outside_text(target);
    const std::filesystem::path logical = !physical && way == ways.front() ? way : *real;
    if (std::ranges::none_of(into, [&](const Place& p) { return p.logical == logical && p.real == *real; }))
      into.push_back({logical, *real});
    return std::nullopt;  // the first way that leads to a folder is the one bash takes
  }
  // Made later, a folder of a name with glob characters would be read as a pattern below.
  const bool plain = run.program == "cd" && at == 1 && target.find_first_of("*?[]{}\\") == std::string::npos;
  if (!plain) return std::nullopt;
  const auto real = base::resolve_with_symlinks(ways.back());
  std::error_code error;
  if (!real || std::filesystem::symlink_status(*real, error).type() != std::filesystem::file_type::not_found)
    return std::nullopt;
  if (!base::path_inside(*real, root) || !base::path_inside(ways.front(), root)) return outside_text(target);
  const auto folder = [](const std::filesystem::path& path) { return (path / "").lexically_normal().parent_path(); };
  // Where the logical and the real folder part, which of them bash takes depends on what is made.
  if (folder(ways.front()) != folder(*real)) return std::nullopt;
  const Place made{folder(*real), folder(*real), true};
  if (std::ranges::none_of(into, [&](const Place& p) { return p.logical == made.logical && p.real == made.real; }))
    into.push_back(made);
  return std::nullopt;
}

// A command of `git submodule foreach`'s text: git runs it in each checked-out submodule.
bool runs_in_submodules(const ProgramRun& run) {
  bool git = false;
  bool submodule = false;
  for (const auto& word : run.prefix) {
    if (command_words::base_name(word) == "git") {
      git = true;
      submodule = false;
    } else if (git && word == "submodule") {
      submodule = true;
    } else if (submodule && word == "foreach") {
      return true;
    }
  }
  return false;
}

// More folders than this that a line's commands may run in are not followed: the line is asked.
constexpr std::size_t kMostPlaces = 8;

// A command that changes the folder the rest of the line runs in.
bool changes_folder(const ProgramRun& run) {
  return run.program == "cd" || run.program == "pushd" || run.program == "popd";
}

// A word as the line wrote it: the reader keeps "$()" where a substitution stood ("-j$()" for
// "-j$(nproc)"); the text it came from is found in the line, the word itself when it is not.
std::string written_word(const std::vector<std::string>& texts, const std::string& word) {
  static constexpr std::string_view kMarker = "$()";
  if (word.find(kMarker) == std::string::npos) return word;
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0;;) {
    const auto marker = word.find(kMarker, at);
    pieces.push_back(std::string_view(word).substr(at, marker == std::string::npos ? std::string::npos : marker - at));
    if (marker == std::string::npos) break;
    at = marker + kMarker.size();
  }
  // From `at`, a substitution "$(...)" (nested parentheses counted) or "`...`": where it ends.
  const auto substitution_end = [](std::string_view text, std::size_t at) -> std::optional<std::size_t> {
    if (text.substr(at, 1) == "`") {
      const auto end = text.find('`', at + 1);
      return end == std::string_view::npos ? std::nullopt : std::optional<std::size_t>(end + 1);
    }
    if (text.substr(at, 2) != "$(") return std::nullopt;
    int depth = 0;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
      if (text[i] == '(') ++depth;
      if (text[i] == ')' && --depth == 0) return i + 1;
    }
    return std::nullopt;
  };
  for (const auto& text : texts) {
    for (std::size_t start = text.find(pieces[0]); start != std::string::npos; start = text.find(pieces[0], start + 1)) {
      std::size_t at = start + pieces[0].size();
      bool whole = true;
      for (std::size_t k = 1; k < pieces.size() && whole; ++k) {
        const auto end = substitution_end(text, at);
        whole = end && std::string_view(text).substr(*end, pieces[k].size()) == pieces[k];
        if (whole) at = *end + pieces[k].size();
      }
      if (whole) return text.substr(start, at - start);
    }
  }
  return word;
}

// How the question names one command: as the line wrote it, a command of a shell's text (or of
// find's -exec, or env -S's) by the command that carries the text, once.
std::string joined_front(const ProgramRun& run) {
  if (!run.written.empty()) return joined_command(run.written, !run.written_literal);
  std::vector<std::string> words = run.prefix;
  if (!run.in_text) words.insert(words.end(), run.words.begin(), run.words.end());
  return joined_words(words);
}

// Programs that handle their files by name and print nothing of what they hold.
bool names_files_only(const ProgramRun& run) {
  static constexpr std::string_view kNamers[] = {"ls",       "stat",     "du",      "test", "[",  "realpath",
                                                 "readlink", "basename", "dirname", "echo", "rm", "unlink",
                                                 "mv",       "ln"};
  return run.redirects.empty() && std::ranges::find(kNamers, run.program) != std::end(kNamers);
}

}  // namespace

CommandCover command_cover(std::string_view tool_name, std::string_view arguments, std::string_view project) {
  CommandCover cover;
  if (!runs_commands(tool_name)) return cover;
  if (runs_shell_text(tool_name)) {
    if (auto blocked = shell_text_verdict(tool_name, arguments)) {
      cover.ask_reason = blocked->reason;
      return cover;
    }
  }
  const CallReading reading = read_tool_call(tool_name, arguments);
  if (auto reason = known_high_risk_reason(tool_name, arguments, project, reading)) {
    cover.high_risk = true;
    cover.ask_reason = "Asked every time: " + *reason + ".";
    return cover;
  }
  if (!reading.language.empty()) {
    // Code and build scripts are remembered as they were shown.
    const auto args = nlohmann::json::parse(arguments, nullptr, false);
    cover.commands.push_back({"=" + (args.is_discarded() ? std::string(arguments) : args.dump()), {},
                              tool_name == "execute_code" ? "this " + reading.language + " code" : "these build script settings",
                              {}});
    return cover;
  }
  ReadBudget budget;
  // Where each command may run: the project, and every folder a cd earlier on the line may have
  // led to; each command is judged in each of them. When the line runs only on through "&&", a
  // cd leads every later command into its one folder, which is then known (git's forms need it).
  // A cd the shell tool starts as a program of its own leads nothing anywhere.
  const bool follows_cd = runs_shell_text(tool_name) && !reading.literal && reading.texts.size() == 1 &&
                          and_list_only(reading.texts[0]);
  const bool cd_leads = runs_shell_text(tool_name) && !reading.literal;
  std::optional<std::filesystem::path> root;
  // A line of commands run in turn, no loop among them: the folders a cd may have led to are all
  // the folders a later command may run in, each of them known.
  const bool places_complete = cd_leads && reading.texts.size() == 1 && and_list_only(reading.texts[0], true) &&
                               std::ranges::none_of(reading.runs, [](const ProgramRun& run) {
                                 return run.program == "for" || run.program == "select" || !run.unmodelled.empty();
                               }) &&
                               !holds_loop_word(reading.texts[0]);
  if (!project.empty()) root = base::resolve_with_symlinks(std::filesystem::path(project)).value_or(std::filesystem::path());
  std::vector<Place> places{{root ? *root : std::filesystem::path(), root ? *root : std::filesystem::path()}};
  bool folder_known = true;
  const bool inherited = inherits_plainly(reading.runs, reading.texts);
  // What the guard does not know marks the line, once nothing more telling has.
  const std::optional<std::string> unknown = unknown_line_reason(tool_name, project, reading);
  for (const auto& run : reading.runs) {
    // A word bash may read otherwise than the guard, or one holding an expansion (also in an
    // option's name, "-$x"): what runs is not what the user would approve.
    std::optional<std::string> unreadable;
    if (!run.unreadable_words.empty()) unreadable = run.unreadable_words.front();
    for (std::size_t i = run.program.empty() ? 0 : 1; !unreadable && i < run.words.size(); ++i)
      if (!(i < run.marks.size() && run.marks[i].literal) && holds_expansion(home_spelled(run.words[i])))
        unreadable = run.words[i];
    // Asked again, or asked every time where the line holds what the guard does not know.
    const auto ask = [&](const std::string& reason) {
      if (unknown) {
        cover.high_risk = true;
        cover.ask_reason = "Asked every time: " + *unknown + ".";
      } else {
        cover.ask_reason = "Asked again: " + reason + ".";
      }
      cover.commands.clear();
      return cover;
    };
    if (unreadable)
      return ask(command_words::in_quotes(written_word(reading.texts, *unreadable)) + " cannot be read before it runs");
    std::vector<Place> here = places;
    if (runs_in_submodules(run) && root && !root->empty()) {
      for (const auto& place : places) {
        const auto folders = submodule_folders(place.real.string(), budget);
        if (!folders) return ask(unreadable_text(joined_words(run.prefix)));
        for (const auto& folder : *folders) here.push_back({folder, folder});
      }
      if (here.size() > kMostPlaces * 4) return ask(unreadable_text(joined_words(run.prefix)));
    }
    // git on a repository that is not the project's own runs what its settings and hooks name.
    for (const auto& place : here) {
      if (auto risk = other_repository_risk(run, project, place.real.string(), place.made, budget)) {
        if (!risk->high_risk) return ask(risk->reason);
        cover.high_risk = true;
        cover.ask_reason = "Asked every time: " + risk->reason + ".";
        cover.commands.clear();
        return cover;
      }
    }
    const std::size_t linked_before = budget.linked.size();
    for (const auto& place : here) {
      const std::string folder = place.real.string();
      // git finds no repository in a folder not there yet; once made, it may find the project's.
      const bool known = (places_complete || (folder_known && here.size() == 1)) && !place.made;
      if (auto reason = run_outside(run, project, folder, known, inherited, budget)) return ask(*reason);
    }
    // The files of several names this command reads, by identity; a program that only names its
    // files (ls, stat, rm, ...) sends none of their content.
    std::vector<std::string> linked;
    if (!names_files_only(run))
      for (std::size_t i = linked_before; i < budget.linked.size(); ++i) {
        const std::string& identity = budget.linked[i].identity;
        if (std::ranges::find(linked, identity) == linked.end()) linked.push_back(identity);
        if (!cover.note) cover.note = other_names_text(budget.linked[i].written) + ".";
      }
    if (changes_folder(run)) {
      std::vector<Place> led;
      if (cd_leads && root && !root->empty())
        for (const auto& place : places)
          if (auto reason = cd_places(run, place, *root, led)) return ask(*reason);
      if (follows_cd && folder_known && places.size() == 1 && led.size() == 1) {
        places = std::move(led);
      } else {
        folder_known = false;
        for (auto& place : led) {
          const auto same = [&](const Place& p) { return p.logical == place.logical && p.real == place.real; };
          if (std::ranges::none_of(places, same)) places.push_back(std::move(place));
        }
      }
      if (places.size() > kMostPlaces) return ask(unreadable_text(joined_words(run.words)));
    }
    const std::vector<std::string> general_front = linked.empty() ? general_words(run) : std::vector<std::string>();
    std::string general = general_key(general_front);
    std::string shown =
        general.empty() ? joined_front(run) : joined_words(general_front) + " (any arguments inside the project)";
    std::string exact = "=" + exact_key(run);
    for (const auto& identity : linked) exact += '\x1c' + identity;
    cover.commands.push_back(
        {std::move(exact), general.empty() ? std::string() : "~" + general, std::move(shown), joined_front(run)});
  }
  if (unknown) {
    cover.high_risk = true;
    cover.ask_reason = "Asked every time: " + *unknown + ".";
    cover.commands.clear();
    cover.note.reset();
  }
  return cover;
}

}  // namespace kestrune::commands::permissions
