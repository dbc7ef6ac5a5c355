#include "providers/openai/compaction.h"

#include <algorithm>
#include <string>

#include "base/logger.h"
#include "providers/wire_text.h"

namespace kestrune::providers::openai::vertex_agent {
namespace {

// Index of the first message that compaction may remove: the task at 1 stays.
constexpr std::size_t kFirstRemovable = 2;

auto logger() { return base::logger_for("kestrune_lib::providers::openai::vertex_agent"); }

std::optional<std::string> role_of(const nlohmann::json& message) {
  if (!message.is_object() || !message.contains("role") || !message["role"].is_string()) return std::nullopt;
  return message["role"].get<std::string>();
}

void add_unique(std::vector<std::string>& list, std::string value) {
  if (std::ranges::find(list, value) == list.end()) list.push_back(std::move(value));
}

void section(std::string& out, std::string_view heading, const std::vector<std::string>& entries, std::size_t limit) {
  if (entries.empty()) return;
  out += heading;
  for (std::size_t i = 0; i < entries.size() && i < limit; ++i) out += "  - " + entries[i] + "\n";
  out += "\n";
}

}  // namespace

std::size_t compaction_keep_from(const std::vector<nlohmann::json>& messages, std::size_t start) {
  std::size_t i = std::min(start, messages.empty() ? 0 : messages.size() - 1);
  while (i > kFirstRemovable) {
    auto role = role_of(messages[i]);
    if (!role) break;
    bool calls = *role == "assistant" && messages[i].contains("tool_calls") && messages[i]["tool_calls"].is_array();
    if (*role == "tool" || calls) {
      --i;
    } else {
      break;
    }
  }
  return std::max(i, kFirstRemovable + 1);
}

void structural_compaction(std::vector<nlohmann::json>& messages) {
  const std::size_t length = messages.size();
  if (length < 8) return;
  const std::size_t keep = compaction_keep_from(messages, length - 6);
  logger()->info("[vertex/agent] structural compaction: {} messages → keeping last {}", length, length - keep);

  std::vector<std::string> files_read, files_modified, commands, errors, decisions;
  for (std::size_t i = kFirstRemovable; i < keep; ++i) {
    const auto& message = messages[i];
    auto role = role_of(message);
    if (!role) continue;
    if (*role == "tool") {
      if (message.contains("content") && message["content"].is_string()) {
        const auto& content = message["content"].get_ref<const std::string&>();
        if (content.starts_with("Error") || content.starts_with("BLOCKED")) {
          errors.emplace_back(utf8_prefix(content, 150));
        }
      }
    } else if (*role == "assistant") {
      if (message.contains("tool_calls") && message["tool_calls"].is_array()) {
        for (const auto& call : message["tool_calls"]) {
          nlohmann::json function = call.is_object() ? call.value("function", nlohmann::json()) : nlohmann::json();
          std::string name = text_member(function, "name");
          auto arguments = nlohmann::json::parse(text_member(function, "arguments", "{}"), nullptr, false);
          if (arguments.is_discarded() || !arguments.is_object()) arguments = nlohmann::json::object();
          auto path = arguments.find("path");
          bool path_text = path != arguments.end() && path->is_string();
          if (name == "read_file" || name == "read_full_file") {
            if (path_text) add_unique(files_read, path->get<std::string>());
          } else if (name == "edit_file" || name == "write_file" || name == "replace_lines" ||
                     name == "search_and_replace_in_file") {
            if (path_text) add_unique(files_modified, path->get<std::string>());
          } else if (name == "execute_command") {
            auto command = arguments.find("command");
            if (command != arguments.end() && command->is_string()) {
              commands.emplace_back(utf8_prefix(command->get_ref<const std::string&>(), 80));
            }
          }
        }
      }
      if (message.contains("content") && message["content"].is_string()) {
        const auto& content = message["content"].get_ref<const std::string&>();
        if (content.size() > 20) decisions.emplace_back(utf8_prefix(content, 200));
      }
    }
  }

  std::string summary = "[CONTEXT COMPACTED — structural summary of earlier work]\n\n";
  section(summary, "FILES ALREADY READ (do NOT re-read these — you had full contents):\n", files_read, files_read.size());
  section(summary, "FILES MODIFIED:\n", files_modified, files_modified.size());
  section(summary, "COMMANDS RUN:\n", commands, 10);
  section(summary, "ERRORS ENCOUNTERED:\n", errors, 5);
  section(summary, "KEY DECISIONS/REASONING:\n", decisions, 5);
  summary +=
      "Continue the task from where you left off. The recent messages below show your current state.\nIf you need "
      "file contents you already read above, re-read ONLY the specific sections you need with offset/limit.";

  std::vector<nlohmann::json> rebuilt;
  rebuilt.reserve(length - keep + 3);
  rebuilt.push_back(std::move(messages[0]));
  rebuilt.push_back(std::move(messages[1]));
  rebuilt.push_back({{"role", "user"}, {"content", std::move(summary)}});
  for (std::size_t i = keep; i < length; ++i) rebuilt.push_back(std::move(messages[i]));
  messages = std::move(rebuilt);
  logger()->info("[vertex/agent] compaction done: removed {} old messages, {} remaining", keep - kFirstRemovable,
                 messages.size());
}

}  // namespace kestrune::providers::openai::vertex_agent
