// The managed run: one streamed request to the maker's agent, followed event by event until the
// agent is done. A stream cut short ends as the SDK's error event, so a partial report is never
// stored as complete.
#include <unordered_set>

#include <re2/re2.h>

#include "base/logger.h"
#include "commands/deep_research/deep_research_settings.h"
#include "commands/deep_research/provider_runs.h"
#include "commands/usage/price_lookup.h"
#include "commands/usage/usage_store.h"
#include "trellion/sdk/agent.h"

namespace kestrune::commands::deep_research {
namespace {

using nlohmann::json;
namespace sdk = ::trellion::sdk;

constexpr const char* kLabel = "Deep Research (Trellion)";

auto logger() { return base::logger_for(std::string(kLogTarget)); }

const RE2& markdown_link() {
  static const RE2 pattern(R"(\[([^\]]*)\]\((https?://[^\)]+)\))");
  return pattern;
}
const RE2& bare_url() {
  static const RE2 pattern(R"((https?://[^\s\)>\]]+))");
  return pattern;
}

// A text member, the empty text for one of another kind, nothing when missing.
std::optional<std::string> data_text(const sdk::JsonObject& data, const char* key) {
  auto found = data.find(key);
  if (found == data.end()) return std::nullopt;
  return found->second.is_string() ? found->second.get<std::string>() : std::string();
}

std::string step_text(const sdk::JsonObject& data) {
  std::string text = data_text(data, "content").value_or(data_text(data, "text").value_or(""));
  if (text.size() <= 120) return text;
  return cut_bytes(text, 117) + "...";
}

void fail(const RunContext& run, const std::string& message) {
  fail_and_announce(*run.store, *run.app, run.task_id, message);
  write_activity(*run.app, run.task_id, kLabel, "task_error", message, true);
  unregister_task(run.registry, run.task_id);
}

void finish(const RunContext& run, const std::string& model, const std::string& report, std::int64_t searches) {
  auto citations = extract_markdown_citations(report);
  const std::int64_t completed_at = now_unix_seconds();
  (void)complete_task(*run.store, run.task_id, report, citations, searches, completed_at);
  const std::string figures =
      std::to_string(searches) + " searches, " + std::to_string(citations.size()) + " sources";
  DeepResearchUpdate update;
  update.id = run.task_id;
  update.status = "completed";
  update.search_count = searches;
  update.report_text = report;
  update.citations = citations;
  update.completed_at = completed_at;
  update.log_entry = "Complete! " + figures;
  emit_update(*run.app, update);
  auto record = usage::UsageRecord::create();
  record.session_id = run.task_id;
  record.model = model;
  record.source = "deep-research";
  record.web_searches = searches < 0 ? 0 : static_cast<std::uint32_t>(searches);
  record = usage::priced(record);
  usage::record_usage_event("", record);
  write_activity(*run.app, run.task_id, kLabel, "task_complete", "Completed: " + figures, false, model,
                 record.total_cost);
  unregister_task(run.registry, run.task_id);
}

}  // namespace

ManagedPlan managed_plan(const std::string& query, const std::string& depth) {
  std::string prompt = "Conduct a comprehensive research investigation.";
  std::int32_t steps = 20;
  if (depth == "quick") {
    prompt = "Conduct a quick but thorough research pass.";
    steps = 10;
  } else if (depth == "thorough") {
    prompt = "Conduct an exhaustive, highly detailed research investigation. Leave no stone unturned.";
    steps = 30;
  }
  return {prompt + "\n\nResearch topic: " + query +
              "\n\nInstructions:\n- Search the web extensively for authoritative sources\n"
              "- Synthesize findings into a well-structured markdown report\n"
              "- Include specific facts, numbers, and citations\n"
              "- End with a Sources section listing all URLs used",
          steps};
}

std::vector<Citation> extract_markdown_citations(const std::string& report) {
  std::vector<Citation> found;
  std::unordered_set<std::string> seen;
  re2::StringPiece rest(report);
  std::string title, url;
  while (RE2::FindAndConsume(&rest, markdown_link(), &title, &url))
    if (seen.insert(url).second) found.push_back({url, title});
  // The heading in any letter case: ASCII folding keeps every byte where it stands.
  std::string folded = report;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const auto heading = folded.find("## sources");
  if (heading == std::string::npos) return found;
  re2::StringPiece section(report.data() + heading, report.size() - heading);
  while (RE2::FindAndConsume(&section, bare_url(), &url))
    if (seen.insert(url).second) found.push_back({url, ""});
  return found;
}

void run_managed_deep_research(RunContext run, std::string query, std::string depth, std::string model,
                               sdk::TrellionClient client) {
  const auto plan = managed_plan(query, depth);
  sdk::ServiceAgentRequest request;
  request.task = plan.task;
  request.conductor_model = model;
  request.max_steps = plan.max_steps;
  request.system_prompt = std::string(kManagedSystemPrompt);
  auto stream = sdk::agent_stream(client, request, deep_research_settings().managed_idle, run.stop);
  if (!stream) {
    if (!task_running(run.registry, run.task_id)) return;
    fail(run, "Trellion agent_run failed: " + stream.error().text());
    return;
  }
  DeepResearchUpdate opened;
  opened.id = run.task_id;
  opened.status = "in_progress";
  opened.log_entry = "Agent started, streaming events...";
  emit_update(*run.app, opened);
  (void)set_task_status(*run.store, run.task_id, "in_progress");

  std::string report;
  std::int64_t searches = 0;
  std::uint32_t steps = 0;
  while (true) {
    auto event = stream->next();
    // A stream that ends after a cancel stores nothing, like an event that comes after one.
    if (!task_running(run.registry, run.task_id)) {
      logger()->info("Trellion deep research {} cancelled", run.task_id);
      return;
    }
    if (!event) break;
    const auto& data = event->data;
    if (event->type == "message") {
      if (auto found = data.find("content"); found != data.end() && found->second.is_string())
        report += found->second.get<std::string>();
    } else if (event->type == "step" || event->type == "thought") {
      ++steps;
      const std::string text = step_text(data);
      DeepResearchUpdate update;
      update.id = run.task_id;
      update.status = "in_progress";
      update.search_count = searches;
      update.thinking_summary = text;
      update.log_entry = "Step " + std::to_string(steps) + " — " + text;
      emit_update(*run.app, update);
    } else if (event->type == "tool_call") {
      std::string name = "unknown";
      if (auto found = data.find("name"); found != data.end() && found->second.is_string())
        name = found->second.get<std::string>();
      if (name.find("search") != std::string::npos || name.find("web") != std::string::npos) ++searches;
      emit_deep_research_update(*run.app, run.task_id, "in_progress", searches,
                                "Tool: " + name + " (" + std::to_string(searches) + " searches)");
      (void)set_task_status_and_count(*run.store, run.task_id, "in_progress", searches);
    } else if (event->type == "error") {
      std::optional<sdk::JsonObject::const_iterator> member;
      if (auto found = data.find("message"); found != data.end()) member = found;
      else if (auto other = data.find("error"); other != data.end()) member = other;
      std::string message = "Unknown agent error";
      if (member && (*member)->second.is_string()) message = (*member)->second.get<std::string>();
      fail(run, message);
      return;
    } else if (event->type == "done") {
      break;
    }
  }
  finish(run, model, report, searches);
}

}  // namespace kestrune::commands::deep_research
