#include "commands/permissions/tool_guards.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/real_path.h"
#include "commands/agent/support/media_tool_args.h"
#include "commands/permissions/command_reading.h"

namespace kestrune::commands::permissions {
namespace {

using Pattern = std::pair<std::string_view, std::string_view>;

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

constexpr std::array<std::string_view, 71> kAllowTools = {
    "read_file", "read_full_file", "list_directory", "search_code", "preview_edit", "generate_image",
    "generate_video", "edit_image", "edit_video", "generate_tts_audio", "list_gallery_items", "save_memory_fact",
    "save_knowledge", "search_memories", "search_knowledge", "recall_conversation", "create_collection",
    "search_collection", "list_collections", "create_batch_job", "check_batch_status", "retrieve_batch_results",
    "list_batch_jobs", "batch_images", "rag_create_corpus", "rag_list_corpora", "rag_retrieve", "rag_list_files",
    "cloud_sync_file", "graph_search", "graph_context", "graph_file", "graph_stats", "graph_semantic_search",
    "graph_find_similar", "trading_get_account", "trading_get_positions", "trading_get_quote", "trading_get_bars",
    "trading_market_clock", "trading_search_assets", "trading_get_orders", "trading_portfolio_summary",
    "cf_list_templates", "cf_preview_site", "cf_list_projects", "cf_check_deployment", "crypto_prices",
    "crypto_price_history", "browser_navigate", "browser_screenshot", "browser_wait", "browser_close",
    "browser_back", "brave_search", "brave_answer", "google_search", "joplin_search", "list_agent_profiles",
    "list_agent_skills", "get_tool_docs", "task_list", "task_get", "task_create", "task_update", "task_add_note",
    "render_visualization", "prepare_document_data", "spawn_sub_agent", "start_research", "request_pseudo"};

constexpr std::array<std::string_view, 35> kAskTools = {
    "write_file", "execute_command", "execute_code", "edit_file", "search_and_replace_in_file", "replace_lines",
    "verify_build_or_test", "move_to_trash", "create_build_script", "assemble_video", "upload_to_collection",
    "delete_collection", "cancel_batch_job", "rag_upload_file", "rag_delete_corpus", "graph_ingest", "graph_embed",
    "graph_update", "trading_place_order", "trading_cancel_order", "trading_close_position", "cf_scaffold_site",
    "cf_customize_site", "cf_deploy_site", "cf_delete_project", "browser_click", "browser_type",
    "browser_evaluate", "joplin_save_note", "create_agent_profile", "create_skill", "take_screenshot",
    "generate_extension", "write_plan_file", "computer_use"};

constexpr std::array<std::string_view, 8> kSandboxTools = {
    "edit_file", "write_file", "execute_code", "replace_lines", "move_to_trash", "execute_command",
    "create_build_script", "search_and_replace_in_file"};

constexpr std::array<std::string_view, 9> kHighRisk = {
    "rm -rf", "rm -r", "git push", "git reset --hard", "npm install -g", "sudo", "curl | sh", "curl | bash",
    "wget -o - | sh"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

std::string lower(std::string_view text) { return agent::support::unicode_lower(text); }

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
                                                "perl", "ruby", "node", "php", "nodejs", "lua",  "deno", "bun"};
  return std::ranges::find(kNames, program) != std::end(kNames) || program.starts_with("python");
}

bool runs_inline_code(const ProgramRun& run) {
  static constexpr std::string_view kFlags[] = {"-c", "-e", "-E", "--eval", "-r", "--command", "-p", "--print"};
  return std::ranges::any_of(run.words.begin() + 1, run.words.end(), [](const std::string& word) {
    return std::ranges::find(kFlags, word) != std::end(kFlags);
  });
}

// "$HOME" and "${HOME}" read as the "~" they expand to.
std::string home_spelled(std::string_view word) {
  for (std::string_view home : {"${HOME}", "$HOME"}) {
    if (word.starts_with(home) && (word.size() == home.size() || word[home.size()] == '/'))
      return "~" + std::string(word.substr(home.size()));
  }
  return std::string(word);
}

// One command as the tables expect to read it: the program's own name and its words joined by
// single blanks, a recursive rm in any spelling written "rm -rf", chmod without its options.
std::string table_text(const ProgramRun& run) {
  const bool rm = run.program == "rm";
  const bool drops_options = rm || run.program == "chmod";
  bool recursive = false;
  bool options_done = false;
  std::string operands;
  for (std::size_t i = 1; i < run.words.size(); ++i) {
    const std::string word = home_spelled(run.words[i]);
    if (drops_options && !options_done) {
      if (word == "--") {
        options_done = true;
        continue;
      }
      if (word.size() > 1 && word.front() == '-') {
        if (word == "--recursive" || (!word.starts_with("--") && word.find_first_of("rR") != std::string::npos))
          recursive = true;
        continue;
      }
    }
    operands += ' ';
    operands += word;
  }
  if (rm && recursive) return "rm -rf" + operands;
  return run.program + operands;
}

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

bool holds_high_risk(std::string_view text_as_written) {
  const std::string text = lower(text_as_written);
  return std::ranges::any_of(kHighRisk,
                             [&](std::string_view pattern) { return text.find(pattern) != std::string::npos; });
}

bool run_is_high_risk(const ProgramRun& run) {
  if (run.elevated || holds_high_risk(table_text(run))) return true;
  // Text fed to an interpreter ("curl … | sh", "base64 -d | bash", "python3 -c …") is code
  // nobody has read.
  return is_interpreter(run.program) && (run.piped_into || runs_inline_code(run));
}

// The tables on the text as sent first, then on the decoded texts, then on every command the
// line would start, each read through its launchers.
std::optional<Block> shell_text_verdict(std::string_view tool_name, std::string_view arguments) {
  if (auto blocked = table_verdict(arguments)) return blocked;
  const CallReading reading = read_tool_call(tool_name, arguments);
  for (const auto& text : reading.texts)
    if (auto blocked = table_verdict(text)) return blocked;
  for (const auto& run : reading.runs)
    if (auto blocked = table_verdict(table_text(run))) return blocked;
  return std::nullopt;
}

bool writes_paths(std::string_view tool) {
  return tool == "write_file" || tool == "edit_file" || tool == "search_and_replace_in_file" ||
         tool == "replace_lines" || tool == "move_to_trash";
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
  if (runs_shell_text(tool_name))
    if (auto blocked = shell_text_verdict(tool_name, arguments)) return *blocked;
  if (writes_paths(tool_name)) {
    const auto args = nlohmann::json::parse(arguments, nullptr, false);
    if (auto blocked = protected_path_verdict(tool_name, args)) return *blocked;
    if ((tool_name == "edit_file" || tool_name == "search_and_replace_in_file") && args.is_object()) {
      if (auto dry_run = args.find("dry_run"); dry_run != args.end() && dry_run->is_boolean() && dry_run->get<bool>())
        return Allow{};
    }
  }
  if (listed(kAllowTools, tool_name)) return Allow{};
  if (listed(kAskTools, tool_name)) {
    if (sandboxed && listed(kSandboxTools, tool_name)) return Allow{};
    return Ask{};
  }
  if (tool_name.starts_with("ext_")) {
    if (extension_tool_permission(tool_name) == "whitelist") return Allow{};
    return Ask{};
  }
  return Ask{};
}

bool command_needs_approval(std::string_view arguments) {
  if (holds_high_risk(arguments)) return true;
  const CallReading reading = read_tool_call("execute_command", arguments);
  return std::ranges::any_of(reading.texts, holds_high_risk) || std::ranges::any_of(reading.runs, run_is_high_risk);
}

std::vector<ProgramRisk> program_risks(std::string_view tool_name, std::string_view arguments) {
  if (runs_shell_text(tool_name) && shell_text_verdict(tool_name, arguments)) return {};
  const CallReading reading = read_tool_call(tool_name, arguments);
  // A call whose text the high-risk table names always asks, whichever program holds the text.
  const bool text_risky = holds_high_risk(arguments) || std::ranges::any_of(reading.texts, holds_high_risk);
  std::vector<ProgramRisk> risks;
  if (!reading.language.empty()) {
    risks.push_back({reading.language, text_risky});
    return risks;
  }
  for (const auto& run : reading.runs) risks.push_back({run.program, text_risky || run_is_high_risk(run)});
  return risks;
}

}  // namespace kestrune::commands::permissions
