// The managed road: planning, searching (the service searches the web itself) and writing as
// three chat calls on the maker's service.
#include "base/logger.h"
#include "tools/catalogue_support.h"
#include "commands/research_pipeline/pipeline_events.h"
#include "commands/research_pipeline/pipeline_prompts.h"
#include "commands/research_pipeline/pipeline_runs.h"
#include "commands/research_pipeline/research_files.h"
#include "commands/usage/iso_time.h"
#include "commands/usage/price_lookup.h"
#include "base/fill.h"
#include "records/records.h"
#include "trellion/sdk/chat.h"

namespace kestrune::commands::research_pipeline {
namespace {

namespace sdk = ::trellion::sdk;
using agent::support::truncate_with_marker;

auto logger() { return base::logger_for("kestrune_lib::commands::research_pipeline"); }

struct Called {
  std::string text;
  double cost = 0;
};

std::expected<Called, std::string> call_service(const sdk::TrellionClient& client, const std::string& session_id,
                                                std::string model,
                                                std::string system, std::string user, std::int32_t max_tokens,
                                                bool search, std::stop_token stop) {
  sdk::ServiceChatRequest request;
  request.model = model;
  request.messages = {sdk::ServiceChatMessage::system(std::move(system)), sdk::ServiceChatMessage::user(std::move(user))};
  request.max_tokens = max_tokens;
  if (search) request.provider_options = sdk::JsonObject{{"search", true}};
  // A Stop ends the call in flight; the run sees it stopped as soon as the call returns.
  auto replied = sdk::chat(client, request, std::move(stop));
  if (!replied) return std::unexpected(replied.error().text());
  Called called{sdk::chat_response_text(replied->reply), 0};
  // Each call is booked in Usage as it is priced.
  if (const auto& usage = replied->reply.usage) {
    called.cost = record_pipeline_usage(session_id, model, static_cast<std::uint64_t>(std::max(usage->input_tokens, 0)),
                                        static_cast<std::uint64_t>(std::max(usage->output_tokens, 0)));
  }
  return called;
}

}  // namespace

void run_research_pipeline_managed(std::shared_ptr<shell::AppHandle> app, PipelineStore store, std::string id,
                                   sdk::TrellionClient client, std::stop_token stop) {
  auto snapshot = store.find(id);
  if (!snapshot) {
    logger()->error("Pipeline session not found: {}", id);
    return;
  }
  const std::string folder = research_session_path(snapshot->sandbox_path, snapshot->id);
  research_session_dir(folder);
  write_research_file(folder + "/session.json", records::to_pretty_text(*snapshot));
  double total = 0;
  auto failed = [&](const std::string& message) {
    logger()->error("{}", message);
    store.update(id, [&](PipelineSession& session) {
      session.status = "failed";
      session.error = message;
    });
    emit_phase(*app, id, "failed", message);
  };
  auto stopped = [&] {
    if (!stop.stop_requested()) return false;
    logger()->info("Research run stopped: {}", id);
    return true;
  };

  emit_phase(*app, id, "planning", "Creating research plan (managed)...");
  set_session_status(store, id, "planning");
  auto planned = call_service(client, snapshot->id, snapshot->synthesis_model, std::string(kPlanningPrompt), snapshot->prompt, 4096,
                              false, stop);
  if (stopped()) return;
  if (!planned) return failed("Planning phase failed: " + planned.error());
  total += planned->cost;
  const std::string plan = planned->text;
  write_research_file(folder + "/plan.md", plan);
  store.update(id, [&](PipelineSession& session) {
    session.plan = plan;
    session.total_cost = total;
  });
  emit_activity(*app, id, "text", std::nullopt, truncate_with_marker(plan, 500), total);

  emit_phase(*app, id, "searching", "Searching for information (managed)...");
  set_session_status(store, id, "searching");
  auto searched = call_service(client, snapshot->id, snapshot->search_model, base::fill(kSearchPrompt, plan),
                               "Begin researching: " + snapshot->prompt, 16384, true, stop);
  if (stopped()) return;
  if (!searched) return failed("Search phase failed: " + searched.error());
  total += searched->cost;
  const std::string found = searched->text;
  const nlohmann::json finding = {{"tool", "trellion_search"},
                                  {"query", snapshot->prompt},
                                  {"result", found},
                                  {"timestamp", usage::now_iso8601()}};
  write_research_file(folder + "/findings.jsonl",
                      finding.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
  store.update(id, [&](PipelineSession& session) {
    session.total_cost = total;
    session.findings_count = 1;
  });
  emit_activity(*app, id, "text", std::nullopt, truncate_with_marker(found, 500), total);

  emit_phase(*app, id, "writing", "Synthesizing and assembling document (managed)...");
  set_session_status(store, id, "writing");
  auto written = call_service(client, snapshot->id, snapshot->synthesis_model, std::string(kManagedWriterPrompt),
                              "Research topic: " + snapshot->prompt + "\n\nResearch plan:\n" + plan +
                                  "\n\nResearch findings:\n" + truncate_with_marker(found, 30'000),
                              16384, false, stop);
  if (stopped()) return;
  std::string document;
  if (written) {
    total += written->cost;
    document = written->text;
  } else {
    logger()->error("Assembly phase failed: {}", written.error());
    document = "# Assembly Failed\n\nError: " + written.error() + "\n\nRaw findings:\n" +
               truncate_with_marker(found, 10'000);
  }
  write_research_file(folder + "/document.md", document);

  const std::string title = document_title(document, snapshot->prompt);
  store.update(id, [&](PipelineSession& session) {
    session.status = "editing";
    session.document = document;
    session.total_cost = total;
    session.title = title;
    session.completed_at = usage::now_iso8601();
  });
  if (auto finished = store.find(id)) write_research_file(folder + "/session.json", records::to_pretty_text(*finished));
  emit_completed(*app, id, document, total, title);
}

}  // namespace kestrune::commands::research_pipeline
