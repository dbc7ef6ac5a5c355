// The local road: planning, searching with the research tools, synthesis workers started a
// stagger apart, writing section by section, and the completion every path reaches. A stop
// request (the session was deleted) ends the run between turns, workers and phases.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>

#include "base/fill.h"
#include "base/logger.h"
#include "tools/catalogue_support.h"
#include "commands/research_pipeline/pipeline_events.h"
#include "commands/research_pipeline/pipeline_prompts.h"
#include "commands/research_pipeline/pipeline_runs.h"
#include "commands/research_pipeline/pipeline_settings.h"
#include "commands/research_pipeline/research_files.h"
#include "commands/research_pipeline/research_tools.h"
#include "commands/usage/iso_time.h"
#include "commands/usage/price_lookup.h"
#include "commands/usage/usage_store.h"
#include "knowledge/unicode_text.h"
#include "net/http_client.h"
#include "records/records.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::research_pipeline {
namespace {

using agent::agent_loop::AgentLoopConfig;
using agent::agent_loop::AgentLoopResult;
using agent::support::truncate_with_marker;
using nlohmann::json;

auto logger() { return base::logger_for("kestrune_lib::commands::research_pipeline"); }

// Gives a cost four decimals, so 0.01234 reads "0.0123" in the worker messages.
std::string dollars4(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", value);
  return buffer;
}

// Zero becomes 1 and 25 becomes 10. The lower bound keeps the chunk division in synthesis_phase
// away from a zero divisor, and writing_phase calls this too, so both phases agree on the range of
// synth file indexes.
std::size_t worker_count(std::uint64_t requested) { return static_cast<std::size_t>(std::clamp<std::uint64_t>(requested, 1, 10)); }

// What the phases hand to one another: the plan feeds the search prompt, the document feeds
// complete, and total_cost grows as phases succeed. The snapshot is taken once at the start; store
// updates made by the phases do not show up in it, so current values belong in the fields beside
// it.
struct LocalRun {
  std::shared_ptr<shell::AppHandle> app;
  PipelineStore store;
  PipelineSession snapshot;
  std::string folder;
  RunKeys keys;
  std::stop_token stop;
  double total_cost = 0;
  std::string plan;
  std::string document;
  // Every request of the run, the searches included, goes through it and reuses its connections.
  std::shared_ptr<const net::HttpClient> client = std::make_shared<const net::HttpClient>();

  // Builds the settings for one agent loop call. Endpoints are read anew on each call, while the
  // provider, stop token and HTTP client come from the run, so a phase differs only in model,
  // prompts, tools and limits.
  AgentLoopConfig config(std::string model, std::string system, std::string user, std::vector<json> tools,
                         std::uint64_t turns, std::uint64_t max_tokens) const {
    const auto endpoints = pipeline_endpoints();
    AgentLoopConfig built;
    built.provider = snapshot.provider;
    built.model = std::move(model);
    built.system_prompt = std::move(system);
    built.user_message = std::move(user);
    built.tools = std::move(tools);
    built.base_url = endpoints.xai;
    built.anthropic_base_url = endpoints.anthropic;
    built.max_iterations = turns;
    built.max_tokens = max_tokens;
    built.stop = stop;
    built.client = client;
    // The callback owns copies of the session id and model, since worker configs move into tasks.
    // It captures built.model because the model parameter has already been moved from. The price
    // it gets back is dropped: the run's total is summed from each reply's cost_usd instead.
    built.on_usage = [session = snapshot.id, model = built.model](std::uint64_t input, std::uint64_t output) {
      (void)record_pipeline_usage(session, model, input, output);
    };
    return built;
  }
  bool stopped() const { return stop.stop_requested(); }
};

// A finding that is not an object, a missing key and a value that is not a string all give an
// empty string, so one malformed finding cannot throw and end the phase.
std::string finding_text(const json& finding, const char* key) {
  if (!finding.is_object()) return "";
  auto found = finding.find(key);
  return found != finding.end() && found->is_string() ? found->get<std::string>() : "";
}

// One finding block of a synthesis chunk; `k` counts within the chunk from 1.
std::string format_finding(std::size_t k, const json& finding) {
  std::string tool = finding_text(finding, "tool");
  // Only a missing or non-string tool becomes "unknown"; an empty string stays empty. The contains
  // test must come before the index, because operator[] on a const json object requires the key to
  // exist.
  if (!finding.is_object() || !finding.contains("tool") || !finding["tool"].is_string()) tool = "unknown";
  // The limit of 8000 applies to each finding separately, so one long result cannot crowd the
  // others out of its chunk.
  return base::fill("--- Finding {} ---\nTool: {}\nQuery: {}\nResult:\n{}\n", static_cast<std::uint64_t>(k), tool,
                    finding_text(finding, "query"), truncate_with_marker(finding_text(finding, "result"), 8000));
}

// A file that cannot be opened and an empty file both answer "". writing_phase relies on this to
// pass over workers that left no summary.
std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::ostringstream whole;
  whole << in.rdbuf();
  return std::move(whole).str();
}

// Planning: one model turn without tools. False when the run was stopped.
bool plan_phase(LocalRun& run, std::optional<std::string>& failure) {
  emit_phase(*run.app, run.snapshot.id, "planning", "Creating research plan...");
  set_session_status(run.store, run.snapshot.id, "planning");
  const auto settings = pipeline_settings();
  std::expected<AgentLoopResult, std::string> reply = std::unexpected(std::string());
  // A missing key is stored as the reply's error, so it takes the same route as a failed model
  // call: the stop check first, then the failure document.
  if (auto key = provider_api_key(run.snapshot.provider, run.keys); !key) {
    reply = std::unexpected(key.error());
  } else {
    reply = agent::agent_loop::agent_loop_chat_completions(
        std::nullopt,
        run.config(run.snapshot.synthesis_model, std::string(kPlanningPrompt), run.snapshot.prompt, {},
                   settings.planning_turns, 4096),
        *key, no_tools_in_phase());
  }
  // Tested before the error, so a call that ended because of a stop is not reported as a planning
  // failure.
  if (run.stopped()) return false;
  if (!reply) {
    logger()->error("Planning phase failed: {}", reply.error());
    // The text becomes the run's document. Returning true with failure set skips the later phases
    // but still reaches complete, which takes the title "Planning Failed" from this heading.
    failure = "# Planning Failed\n\nError: " + reply.error();
    return true;
  }
  emit_activity(*run.app, run.snapshot.id, "text", std::nullopt, truncate_with_marker(reply->content, 500),
                reply->cost_usd);
  run.total_cost += reply->cost_usd;
  run.plan = reply->content;
  write_research_file(run.folder + "/plan.md", run.plan);
  run.store.update(run.snapshot.id, [&](PipelineSession& session) {
    session.plan = run.plan;
    session.total_cost = run.total_cost;
  });
  return true;
}

// Searching: up to the search turn limit with the research tools; the findings file is the
// phase's output. Answers the number of findings.
bool search_phase(LocalRun& run, std::optional<std::string>& failure, std::size_t& findings) {
  emit_phase(*run.app, run.snapshot.id, "searching", "Searching for information...");
  set_session_status(run.store, run.snapshot.id, "searching");
  const auto settings = pipeline_settings();
  std::expected<AgentLoopResult, std::string> reply = std::unexpected(std::string());
  if (auto key = provider_api_key(run.snapshot.provider, run.keys); !key) {
    reply = std::unexpected(key.error());
  } else {
    // The activity of this phase carries the run's cost so far.
    auto cost = std::make_shared<RunningCost>();
    cost->set(run.total_cost);
    // The executor gets the run's own stop token and client, so tool calls can see a stop request
    // and share connections with the model requests.
    auto executor = make_research_executor({run.snapshot.sandbox_path, run.folder, run.keys.brave, run.stop, run.client});
    reply = agent::agent_loop::agent_loop_chat_completions(
        activity_callbacks(run.app, run.snapshot.id, cost),
        run.config(run.snapshot.search_model, base::fill(kSearchPrompt, run.plan),
                   "Begin researching: " + run.snapshot.prompt, research_tool_definitions(run.snapshot.provider),
                   settings.search_turns, 16384),
        *key, executor);
  }
  if (run.stopped()) return false;
  if (!reply) {
    logger()->error("Search phase failed: {}", reply.error());
    failure = "# Search Failed\n\nError: " + reply.error() + "\n\nResearch plan:\n" + run.plan;
    return true;
  }
  run.total_cost += reply->cost_usd;
  // The reply's text is not used; the phase's result is what read_findings gets back from the
  // session folder. Zero findings is no failure here: synthesis_phase turns that into one.
  findings = read_findings(run.folder).size();
  run.store.update(run.snapshot.id, [&](PipelineSession& session) {
    session.total_cost = run.total_cost;
    session.findings_count = findings;
  });
  return true;
}

// All that one worker needs, held by value or shared pointer, so the task does not refer back to
// LocalRun. The index counts from 0, and workers is the configured number, which can exceed the
// number of tasks started.
struct WorkerJob {
  std::size_t index = 0;
  std::size_t workers = 0;
  std::string session_id;
  std::string folder;
  std::shared_ptr<shell::AppHandle> app;
  AgentLoopConfig config;
  std::string key;
  std::stop_token stop;
};

std::expected<AgentLoopResult, std::string> synthesis_worker(const WorkerJob& job) {
  // The delay grows with the index: with a stagger of 500 ms, index 0 starts at once and index 3
  // waits 1500 ms. If the pause reports a stop, the worker ends before its start event or any
  // model request.
  const auto stagger = pipeline_settings().worker_stagger * static_cast<std::int64_t>(job.index);
  if (!pause_pipeline(stagger, job.stop)) return std::unexpected(std::string(agent::agent_loop::kLoopStopped));
  // Messages count from 1 but file names use the index, so the worker shown as "1/4" writes
  // synth-0.md.
  const auto i = static_cast<std::uint64_t>(job.index + 1);
  const auto w = static_cast<std::uint64_t>(job.workers);
  emit_activity(*job.app, job.session_id, "worker_start", std::nullopt,
                base::fill("Synthesis worker {}/{} started", i, w), 0.0);
  auto reply = agent::agent_loop::agent_loop_chat_completions(std::nullopt, job.config, job.key, no_tools_in_phase());
  if (!reply) {
    // A failure is also announced as "worker_done", so each start event has a matching end. No
    // summary file is written in this case.
    emit_activity(*job.app, job.session_id, "worker_done", std::nullopt,
                  base::fill("Synthesis worker {}/{} failed: {}", i, w, reply.error()), 0.0);
    return reply;
  }
  write_research_file(base::fill("{}/synth-{}.md", job.folder, static_cast<std::uint64_t>(job.index)), reply->content);
  emit_activity(*job.app, job.session_id, "worker_done", std::nullopt,
                base::fill("Synthesis worker {}/{} done ({} chars, ${})", i, w,
                           static_cast<std::uint64_t>(reply->content.size()), dollars4(reply->cost_usd)),
                reply->cost_usd);
  return reply;
}

// Synthesizing: one worker per chunk of findings. Worker failures never fail the phase.
bool synthesis_phase(LocalRun& run, std::size_t findings_count, std::optional<std::string>& failure) {
  const std::size_t workers = worker_count(run.snapshot.num_workers);
  emit_phase(*run.app, run.snapshot.id, "synthesizing",
             base::fill("Synthesizing {} findings with {} workers...", static_cast<std::uint64_t>(findings_count),
                        static_cast<std::uint64_t>(workers)));
  set_session_status(run.store, run.snapshot.id, "synthesizing");
  // Returns true because false means stopped; the filled failure is what tells the caller to skip
  // writing and publish the error text.
  auto fail = [&](const std::string& error) {
    logger()->error("Synthesis phase failed: {}", error);
    failure = "# Synthesis Failed\n\nError: " + error + "\n\nRaw findings are available in findings.jsonl.";
    return true;
  };
  // The work is based on this fresh read; findings_count serves only the phase message above.
  const auto findings = read_findings(run.folder);
  if (findings.empty()) return fail(std::string(kNoFindings));
  auto key = provider_api_key(run.snapshot.provider, run.keys);
  if (!key) return fail(key.error());
  // Division rounded up. Ten findings for 4 workers give (10 + 3) / 4 = 3, so chunks of 3, 3, 3
  // and 1. Five findings give 2, so only three workers start. The empty check above keeps this at
  // 1 or more, without which the loop below would never advance.
  const std::size_t chunk = (findings.size() + workers - 1) / workers;
  const auto settings = pipeline_settings();
  std::vector<std::future<std::expected<AgentLoopResult, std::string>>> handles;
  for (std::size_t start = 0, index = 0; start < findings.size(); start += chunk, ++index) {
    const std::size_t end = std::min(findings.size(), start + chunk);
    std::string text;
    for (std::size_t k = start; k < end; ++k) {
      if (k > start) text += "\n";
      text += format_finding(k - start + 1, findings[k]);
    }
    WorkerJob job{index, workers, run.snapshot.id, run.folder, run.app,
                  run.config(run.snapshot.synthesis_model, std::string(kSynthesisPrompt),
                             base::fill("Synthesize these {} research findings into a comprehensive summary:\n\n{}",
                                        static_cast<std::uint64_t>(end - start), text),
                             {}, settings.synthesis_turns, 8192),
                  *key, run.stop};
    // The job moves into the closure, so it lives as long as the task and does not depend on this
    // loop's locals.
    handles.push_back(runtime::spawn_with_result([job = std::move(job)] { return synthesis_worker(job); }));
  }
  double phase_cost = 0;
  // Every future is waited for, even after a stop, so no worker of this phase is still running
  // when it returns. get() rethrows what a worker threw; the catch keeps one exception from losing
  // the results of the rest.
  for (auto& handle : handles) {
    try {
      auto result = handle.get();
      if (result) {
        phase_cost += result->cost_usd;
      } else {
        logger()->warn("Synthesis worker failed: {}", result.error());
      }
    } catch (const std::exception& error) {
      logger()->warn("Synthesis worker panicked: {}", error.what());
    }
  }
  // Checked once all workers have ended. A stopped run leaves without adding their cost to the
  // stored session.
  if (run.stopped()) return false;
  run.total_cost += phase_cost;
  run.store.update(run.snapshot.id, [&](PipelineSession& session) { session.total_cost = run.total_cost; });
  return true;
}

// Writing: the summaries assembled section by section through write_section.
bool writing_phase(LocalRun& run) {
  emit_phase(*run.app, run.snapshot.id, "writing", "Assembling final document...");
  set_session_status(run.store, run.snapshot.id, "writing");
  // Unlike the earlier phases, this writes the error text straight into run.document and leaves
  // the caller's failure empty; complete then publishes it like any other document.
  auto fail = [&](const std::string& error) {
    logger()->error("Assembly phase failed: {}", error);
    run.document = "# Assembly Failed\n\nError: " + error + "\n\nSynthesis results are available in the research "
                   "directory.";
    return true;
  };
  auto key = provider_api_key(run.snapshot.provider, run.keys);
  if (!key) return fail(key.error());
  const std::size_t workers = worker_count(run.snapshot.num_workers);
  std::string digest;
  std::size_t kept = 0;
  // Goes over every index the clamp allows, since fewer workers may have started and some may have
  // failed. Indexes without text are skipped.
  for (std::size_t i = 0; i < workers; ++i) {
    const std::string text = read_whole(base::fill("{}/synth-{}.md", run.folder, static_cast<std::uint64_t>(i)));
    if (text.empty()) continue;
    // The increment sits in the test, so each kept summary is counted and the separator appears
    // only from the second on. With only synth-0 and synth-2 present, the headings say 1 and 3
    // while kept is 2, the number given to the prompt.
    if (kept++) digest += "\n";
    digest += base::fill("=== Synthesis Summary {} ===\n{}\n", static_cast<std::uint64_t>(i + 1), text);
  }
  if (kept == 0) return fail(std::string(kNoSummaries));
  auto state = std::make_shared<AssemblyState>();
  auto reply = agent::agent_loop::agent_loop_chat_completions(
      std::nullopt,
      run.config(run.snapshot.synthesis_model, base::fill(kAssemblyPrompt, static_cast<std::uint64_t>(kept)), digest,
                 assembly_tool_definitions(run.snapshot.provider), pipeline_settings().writing_turns, 16384),
      *key, assembly_executor(run.app, run.snapshot.id, run.folder, state));
  if (run.stopped()) return false;
  if (!reply) return fail(reply.error());
  std::string assembled;
  {
    // The executor shares this state, so the document is copied out under its mutex.
    std::lock_guard lock(state->mutex);
    assembled = state->document;
  }
  // If no text was assembled through the tools, the model's own reply is used as the document.
  run.document = !assembled.empty() ? assembled : reply->content;
  write_research_file(run.folder + "/document.md", run.document);
  run.total_cost += reply->cost_usd;
  return true;
}

// Finishes successful and failed runs alike, both with status "editing"; stopped runs do not come
// here. The store is updated first, so session.json and whoever handles the completed event see
// the final record. If the session can no longer be found, the file is skipped but the event is
// still sent.
void complete(LocalRun& run) {
  const std::string title = document_title(run.document, run.snapshot.prompt);
  run.store.update(run.snapshot.id, [&](PipelineSession& session) {
    session.status = "editing";
    session.document = run.document;
    session.total_cost = run.total_cost;
    session.title = title;
    session.completed_at = usage::now_iso8601();
  });
  // The snapshot is taken under the lock; the file is written after it is released.
  if (auto finished = run.store.find(run.snapshot.id))
    write_research_file(run.folder + "/session.json", records::to_pretty_text(*finished));
  emit_completed(*run.app, run.snapshot.id, run.document, run.total_cost, title);
}

}  // namespace

RunKeys run_keys_from(const state::AppState& state) {
  return {state.anthropic_api_key->get(), state.xai_api_key->get(), state.brave_search_api_key->get()};
}

// Any provider other than "anthropic" uses the xAI key, unknown names included. The error names
// the provider that was asked for.
std::expected<std::string, std::string> provider_api_key(std::string_view provider, const RunKeys& keys) {
  const auto& slot = provider == "anthropic" ? keys.anthropic : keys.xai;
  if (!slot) return std::unexpected("No API key configured for provider: " + std::string(provider));
  return *slot;
}

// Sizes are in bytes. A prompt of 60 stays whole; one of 61 plain ASCII characters becomes 57 plus
// three dots, again 60. With multibyte text the cut falls back to a character boundary, so the
// result can be shorter.
std::string prompt_title(std::string_view prompt) {
  if (prompt.size() <= 60) return std::string(prompt);
  return std::string(prompt.substr(0, knowledge::floor_char_boundary(prompt, 57))) + "...";
}

// Takes the first line that starts with "# ", wherever it stands. "## Intro" does not match, and
// "# # Title" gives "Title" because the marker is stripped repeatedly. Without such a line the
// shortened prompt is the title.
std::string document_title(std::string_view document, std::string_view prompt) {
  std::size_t start = 0;
  while (start < document.size()) {
    std::size_t end = document.find('\n', start);
    if (end == std::string_view::npos) end = document.size();
    std::string_view line = document.substr(start, end - start);
    // Keeps the carriage return of a CRLF line ending out of the title.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() >= 2 && line.starts_with("# ")) {
      while (line.starts_with("# ")) line.remove_prefix(2);
      return std::string(line);
    }
    // On a last line without a newline this lands past the end, which finishes the loop.
    start = end + 1;
  }
  return prompt_title(prompt);
}

double record_pipeline_usage(const std::string& session_id, const std::string& model, std::uint64_t input_tokens,
                             std::uint64_t output_tokens) {
  auto record = usage::UsageRecord::create();
  record.session_id = session_id;
  record.model = model;
  record.source = "research-pipeline";
  record.input_tokens = input_tokens;
  record.output_tokens = output_tokens;
  // Pricing comes after the model and token counts are set, and before the record is stored, so
  // the stored event carries its cost.
  record = usage::priced(record);
  usage::record_usage_event("", record);
  return record.total_cost;
}

void run_research_pipeline_local(std::shared_ptr<shell::AppHandle> app, PipelineStore store, std::string id,
                                 RunKeys keys, std::stop_token stop) {
  auto snapshot = store.find(id);
  if (!snapshot) {
    logger()->error("Pipeline session not found: {}", id);
    return;
  }
  LocalRun run;
  run.app = std::move(app);
  run.store = store;
  run.snapshot = *snapshot;
  run.folder = research_session_path(snapshot->sandbox_path, snapshot->id);
  run.keys = std::move(keys);
  run.stop = std::move(stop);
  research_session_dir(run.folder);
  // A first copy from the start of the run; complete writes the same file again with the final
  // record.
  write_research_file(run.folder + "/session.json", records::to_pretty_text(run.snapshot));

  std::optional<std::string> failure;
  std::size_t findings = 0;
  // Each phase answers false only when stopped, which ends the chain. A set failure short-circuits
  // the remaining phases to true: if planning fails, searching, synthesis and writing are skipped,
  // went_on is still true, and the error text is published.
  const bool went_on = plan_phase(run, failure) && (failure || search_phase(run, failure, findings)) &&
                       (failure || synthesis_phase(run, findings, failure)) && (failure || writing_phase(run));
  // The second test catches a stop that came after a phase's last check, or while writing_phase
  // was returning an error. Leaving here means no final status, no document in the store and no
  // completed event.
  if (!went_on || run.stopped()) {
    logger()->info("Research run stopped: {}", id);
    return;
  }
  if (failure) run.document = *failure;
  complete(run);
}

}  // namespace kestrune::commands::research_pipeline
