// Whole research runs through the commands: the local run on both providers against scripted
// model and Brave fakes (events, files, the record), its failure documents, its settings, a
// delete during a run; and the managed run against the maker's chat fake.
#include "pipeline_fixture.h"

#include "commands/research_pipeline/research_files.h"
#include "process/confinement.h"

#include <future>
#include <set>

namespace kestrune::commands::research_pipeline {
namespace {

namespace fs = std::filesystem;
using fakes::Reply;

// Planning, two search turns with three tools, two synthesis workers, three writing turns.
std::vector<Reply> full_script(std::string_view provider) {
  // Both providers share one script: model_text and model_tools shape the body for the provider,
  // and the HTTP reply around it stays the same.
  auto as_reply = [](const json& body) { return Reply::json(200, body.dump()); };
  // The replies are used up in request order, so positions matter: 0 is planning, 1 and 2
  // searching, 3 and 4 synthesis, 5 to 7 writing. The two synthesis replies are identical because
  // the workers may overlap and either may ask first. StaggerAndTurnLimitsAreSettings edits this
  // list by index, so a reply added here shifts its positions too.
  return {as_reply(model_text(provider, "1. Check lens makers\nPLAN COMPLETE")),
          as_reply(model_tools(provider, {{"deep_search", {{"query", "fresnel 2025 lens"}, {"count", 2}}},
                                          {"read_file", {{"path", "README.md"}}},
                                          {"execute_command", {{"command", "echo probe"}}}})),
          as_reply(model_text(provider, "Research complete")),
          as_reply(model_text(provider, "## Key Facts\nFresnel lenses.")),
          as_reply(model_text(provider, "## Key Facts\nFresnel lenses.")),
          as_reply(model_tools(provider, {{"write_section", {{"heading", "# Lighthouse Report"}, {"content", "Intro."}}},
                                          {"write_section", {{"heading", "## Lenses"}, {"content", "Fresnel."}}}})),
          as_reply(model_tools(provider, {{"finalize_document", {{"summary", "done"}}}})),
          as_reply(model_text(provider, "All sections written."))};
}

// The parameter is the provider name; it picks the endpoint path, the reply shape and the place
// where the system prompt is looked for.
class LocalRun : public PipelineTest, public ::testing::WithParamInterface<std::string> {};

// The whole run happens inside create_and_finish. What follows only reads what the run left
// behind: events, session record, folder, requests at the fakes and usage rows.
TEST_P(LocalRun, APromptBecomesASourcedDocument) {
  if (!process::confinement_available()) GTEST_SKIP() << "bubblewrap cannot start here: the consent road is tested";
  const std::string provider = GetParam();
  // The scripted read_file call reads this file; its text comes back below as a finding.
  folder_.write("README.md", "Project notes");
  model_.on("POST", model_path(provider), full_script(provider));
  brave_.on("GET", "/res/v1/web/search",
            Reply::json(200, R"({"web":{"results":[{"title":"Fresnel","url":"https://f.test","description":"Lens"}]}})"));
  // This is the answer the create command gave, not the finished record: it still says planning
  // and has no completion time, although the run is over when the call returns.
  const json created = create_and_finish(request(provider));
  EXPECT_EQ(created["status"], "planning");
  EXPECT_EQ(created["title"], "Lighthouse lenses");
  EXPECT_EQ(created["numWorkers"], 2);
  EXPECT_TRUE(created["completedAt"].is_null());
  EXPECT_EQ(created["sandboxPath"], project_);
  const std::string id = created["id"];
  EXPECT_EQ(id.size(), 36U);

  // Events: the phases in order, each tool call with its result, both workers, both sections.
  std::vector<std::string> seen;
  // Starts below zero, so a run whose planning text never arrives fails the later check that the
  // cost is positive.
  double plan_cost = -1;
  for (const auto& [name, payload] : events()) {
    EXPECT_EQ(payload["sessionId"], id);
    if (name == "research-pipeline-phase-change") seen.push_back("phase " + payload["phase"].get<std::string>());
    if (name == "research-pipeline-document-update") seen.push_back("document");
    if (name == "research-pipeline-completed") seen.push_back("completed " + payload["title"].get<std::string>());
    if (name == "research-pipeline-activity") {
      const std::string type = payload["activityType"];
      // The tool is not a string on activities without one, so a call reads "tool_call
      // deep_search" while its result is plain "tool_result".
      seen.push_back(type + (payload["tool"].is_string() ? " " + payload["tool"].get<std::string>() : ""));
      // The second entry is the planning text, right after "phase planning", so this captures the
      // cost once planning is paid for.
      if (seen.size() == 2) plan_cost = payload["costSoFar"];
      // Matches tool_call and tool_result alike. Their cost stays at the planning figure although
      // the first search turn has been answered by then.
      if (type.starts_with("tool")) {
        EXPECT_EQ(payload["costSoFar"], plan_cost) << "search activity carries the cost";
      }
    }
  }
  const std::vector<std::string> expected = {
      "phase planning", "text", "phase searching", "tool_call deep_search", "tool_result",
      "tool_call read_file", "tool_result", "tool_call execute_command", "tool_result", "text", "phase synthesizing",
      "worker_start", "worker_start", "worker_done", "worker_done", "phase writing", "document", "document",
      "completed Lighthouse Report"};
  auto sorted_workers = seen;
  // Worker events may interleave, say start, done, start, done. Entries 11 to 14 are these four;
  // descending order puts worker_start before worker_done and so gives the expected list whatever
  // the timing. The size check keeps the fixed offsets inside the vector when events are missing.
  if (sorted_workers.size() == expected.size()) std::sort(sorted_workers.begin() + 11, sorted_workers.begin() + 15, std::greater<>());
  EXPECT_EQ(sorted_workers, expected);
  EXPECT_GT(plan_cost, 0);
  // Held in a variable because the found iterator and end() must belong to the same container.
  const auto phases = events();
  const auto synthesizing = std::ranges::find_if(phases, [](const auto& e) { return e.second.value("phase", "") == "synthesizing"; });
  ASSERT_NE(synthesizing, phases.end());
  // Three findings, one for each tool call of the search turn.
  EXPECT_EQ(synthesizing->second["detail"], "Synthesizing 3 findings with 2 workers...");

  // The record and the folder.
  const json session = answer("research_pipeline_get", {{"id", id}});
  EXPECT_EQ(session["status"], "editing");
  // The title now follows the document's top heading; the create answer still had "Lighthouse
  // lenses".
  EXPECT_EQ(session["title"], "Lighthouse Report");
  EXPECT_EQ(session["document"], "# Lighthouse Report\nIntro.\n\n## Lenses\nFresnel.");
  EXPECT_EQ(session["findingsCount"], 3);
  EXPECT_EQ(session["plan"], "1. Check lens makers\nPLAN COMPLETE");
  EXPECT_TRUE(session["completedAt"].is_string());
  EXPECT_TRUE(session["error"].is_null());
  EXPECT_GT(session["totalCost"].get<double>(), plan_cost);
  const std::string folder = folder_of(id);
  EXPECT_EQ(read_all(folder + "/plan.md"), session["plan"]);
  EXPECT_EQ(read_all(folder + "/document.md"), session["document"]);
  EXPECT_EQ(read_all(folder + "/synth-0.md"), "## Key Facts\nFresnel lenses.");
  EXPECT_TRUE(fs::exists(folder + "/synth-1.md"));
  const std::string snapshot = read_all(folder + "/session.json");
  // Field order is part of the check: status is in the file too, and sorted keys would place it
  // before title.
  EXPECT_TRUE(snapshot.starts_with("{\n  \"id\": \"" + id + "\",\n  \"title\": ")) << snapshot;
  EXPECT_EQ(json::parse(snapshot)["status"], "editing");
  const auto findings = read_all(folder + "/findings.jsonl");
  // The model asked for "fresnel 2025 lens"; the finding records the query with the year taken
  // out.
  EXPECT_NE(findings.find("\"query\":\"fresnel lens\""), std::string::npos) << findings;
  EXPECT_NE(findings.find("\"result\":\"Project notes\""), std::string::npos);
  // The file holds JSON text, so the newline that echo prints appears as a backslash and an n.
  EXPECT_NE(findings.find("\"result\":\"probe\\n\""), std::string::npos);

  // What the models were sent.
  const auto sent = bodies(model_, model_path(provider));
  // One planning call, two search turns, two workers and three writing turns. Fatal, because the
  // indexes below would run past a shorter list.
  ASSERT_EQ(sent.size(), 8U);
  // Planning goes to the synthesis model without tools; the search turn after it switches the
  // model and offers them.
  EXPECT_EQ(sent[0]["model"], "synthesis-model");
  EXPECT_EQ(sent[0].contains("tools"), false);
  EXPECT_EQ(sent[1]["model"], "search-model");
  EXPECT_EQ(sent[1]["tools"].size(), 4U);
  EXPECT_EQ(sent[1]["max_tokens"], 16384);
  // Anthropic takes the system prompt as a top-level field, while the xAI form carries it as the
  // first message. That also moves the user message from index 0 to index 1.
  const std::string system = provider == "anthropic" ? sent[1]["system"].get<std::string>()
                                                     : sent[1]["messages"][0]["content"].get<std::string>();
  EXPECT_NE(system.find("RESEARCH PLAN:\n1. Check lens makers\nPLAN COMPLETE\n\nPROCESS:"), std::string::npos);
  std::vector<std::string> chunks;
  // Either worker may reach the fake first, so the two openings are sorted before they are
  // compared. Forty characters end at "int", far enough to include the number of findings: three
  // findings over two workers split into one and two.
  for (int i : {3, 4}) {
    const json& messages = sent[i]["messages"];
    chunks.push_back(messages[provider == "anthropic" ? 0 : 1]["content"].get<std::string>().substr(0, 40));
  }
  std::ranges::sort(chunks);
  EXPECT_EQ(chunks, (std::vector<std::string>{"Synthesize these 1 research findings int",
                                              "Synthesize these 2 research findings int"}));
  EXPECT_EQ(sent[5]["tools"].size(), 2U);
  // The synthesis workers' and the assembly's instructions.
  auto system_of = [&](const json& body) {
    return provider == "anthropic" ? body["system"].get<std::string>()
                                   : body["messages"][0]["content"].get<std::string>();
  };
  for (int i : {3, 4}) {
    EXPECT_TRUE(system_of(sent[i]).starts_with(
        "You are a research synthesis agent. You will receive a set of raw research findings (tool outputs from "
        "web searches, file reads, and commands). Your job is to produce a well-organized 2000-3000 word markdown "
        "summary.\n\nStructure your output with these sections:\n## Key Facts\n"))
        << system_of(sent[i]);
    EXPECT_TRUE(system_of(sent[i]).ends_with("\n- Write for a technical audience \u2014 no fluff"));
  }
  // The placeholder for the number of summaries has been filled in with 2, one for each worker's
  // output.
  EXPECT_TRUE(system_of(sent[5]).starts_with(
      "You are a document assembly agent. You have 2 synthesis summaries from research. Your job is to assemble "
      "them into a single, comprehensive specification document.\n\nPROCESS:\n1. Read all synthesis summaries\n"))
      << system_of(sent[5]);
  EXPECT_TRUE(system_of(sent[5]).ends_with("\n- Each section should have a clear ## heading\n- Include code blocks "
                                           "where relevant"));
  // Both providers get a bearer token, each with its own key, so a mixed-up key would show here.
  const auto auth = model_.requests_to("POST", model_path(provider))[0].header("Authorization");
  EXPECT_EQ(auth, provider == "anthropic" ? "Bearer anthropic-key" : "Bearer xai-key");
  EXPECT_EQ(brave_.requests_to("GET", "/res/v1/web/search")[0].header("X-Subscription-Token"), "brave-key");
  // The run's one client keeps its connections: the eight model calls come over at most two (the
  // synthesis workers may overlap), not one a phase or a worker.
  std::set<int> connections;
  // The client's port stands for the connection: requests sent over one kept-alive connection
  // share it.
  for (const auto& call : model_.requests_to("POST", model_path(provider))) connections.insert(call.remote_port);
  EXPECT_LE(connections.size(), 2U);
  // The second worker waited one stagger, on the drivable clock.
  auto waited = pauses();
  std::ranges::sort(waited);
  // In milliseconds: the first worker starts at once, the second after the default stagger of two
  // seconds.
  EXPECT_EQ(waited, (std::vector<std::int64_t>{0, 2000}));
  // Every model call is booked in Usage under the session, and the bookings add up to its cost.
  const auto booked = usage_rows("SELECT session_id, source, model, total_cost FROM usage");
  ASSERT_EQ(booked.size(), 8U);
  double booked_cost = 0;
  for (const auto& row : booked) {
    EXPECT_EQ(row["session_id"], id);
    EXPECT_EQ(row["source"], "research-pipeline");
    EXPECT_TRUE(row["model"] == "synthesis-model" || row["model"] == "search-model") << row;
    booked_cost += row["total_cost"].get<double>();
  }
  // Compared with a tolerance, because adding the same doubles in another order can change the
  // last digits.
  EXPECT_NEAR(booked_cost, session["totalCost"].get<double>(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Providers, LocalRun, ::testing::Values("anthropic", "xai"));

// Both settings are read off their effects: the stagger from the recorded pauses, the turn limit
// from the number of model calls.
TEST_F(PipelineTest, StaggerAndTurnLimitsAreSettings) {
  if (!process::confinement_available()) GTEST_SKIP() << "bubblewrap cannot start here: the consent road is tested";
  auto settings = pipeline_settings();
  settings.worker_stagger = std::chrono::seconds(5);
  // With one turn allowed, the phase ends once the tools have run, without asking the model
  // whether it is done.
  settings.search_turns = 1;
  set_pipeline_settings(settings);
  auto script = full_script("anthropic");
  // Index 2 is the "Research complete" reply. Left in place, it would be handed to a synthesis
  // worker and push the later replies one place back.
  script.erase(script.begin() + 2);  // the search turn that would follow the tools
  // After the erase the synthesis replies sit at 2 and 3, so this copies one of them and the
  // writing replies move to 5 and up.
  script.insert(script.begin() + 3, script[3]);  // a third worker
  model_.on("POST", "/v1/messages", script);
  brave_.on("GET", "/res/v1/web/search", Reply::json(200, R"({"web":{"results":[]}})"));
  folder_.write("README.md", "x");
  const json created = create_and_finish(request("anthropic", 3));
  EXPECT_EQ(model_.requests_to("POST", "/v1/messages").size(), 1U + 1 + 3 + 3);
  auto waited = pauses();
  std::ranges::sort(waited);
  // Each worker waits its index times the stagger: 0, 1 and 2 times 5000 ms.
  EXPECT_EQ(waited, (std::vector<std::int64_t>{0, 5000, 10000}));
  EXPECT_EQ(answer("research_pipeline_get", {{"id", created["id"]}})["status"], "editing");
}

// A local run that fails still reaches editing: the failure becomes the document and the title,
// and the error field stays null. Each case gets further than the one before it.
TEST_F(PipelineTest, AFailedLocalPhaseEndsInEditingWithItsFailureDocument) {
  if (!process::confinement_available()) GTEST_SKIP() << "bubblewrap cannot start here: the consent road is tested";
  const std::string refused = R"({"type":"error","error":{"type":"invalid_request_error","message":"no"}})";
  struct Case {
    std::vector<Reply> replies;
    std::string document_start;
    std::string title;
    // Total model calls; it shows that a refused call is not repeated and that no later phase
    // calls the model.
    std::size_t requests;
  };
  // The first two cases are refused calls. In the third the model uses no tools, so there are no
  // findings and synthesis fails without a model call: two requests. In the fourth the single
  // finding gives one worker, whose call is refused; no summary is written, and the failure
  // surfaces under the name of the assembly phase, after 1 + 2 + 1 requests.
  const std::vector<Case> cases = {
      {{Reply::json(400, refused)}, "# Planning Failed\n\nError: API error 400 Bad Request: ", "Planning Failed", 1},
      {{Reply::json(200, model_text("anthropic", "the plan").dump()), Reply::json(400, refused)},
       "# Search Failed\n\nError: API error 400 Bad Request: ", "Search Failed", 2},
      {{Reply::json(200, model_text("anthropic", "the plan").dump()),
        Reply::json(200, model_text("anthropic", "nothing found").dump())},
       "# Synthesis Failed\n\nError: No findings to synthesize \u2014 search phase produced no results",
       "Synthesis Failed", 2},
      {{Reply::json(200, model_text("anthropic", "the plan").dump()),
        Reply::json(200, model_tools("anthropic", {{"execute_command", {{"command", "echo hi"}}}}).dump()),
        Reply::json(200, model_text("anthropic", "done").dump()), Reply::json(400, refused)},
       "# Assembly Failed\n\nError: No synthesis documents found \u2014 synthesis phase produced no output",
       "Assembly Failed", 4},
  };
  for (const auto& c : cases) {
    // A new server for each case, so its request count starts at zero and no reply is left over.
    fakes::FakeServer model;
    set_pipeline_endpoints({model.base_url(), model.base_url(), brave_.base_url()});
    model.on("POST", "/v1/messages", c.replies);
    // Otherwise the completed event of the previous case could satisfy the check on the last
    // event.
    shell_.shell->clear_events();
    const json created = create_and_finish(request());
    const json session = answer("research_pipeline_get", {{"id", created["id"]}});
    EXPECT_EQ(session["status"], "editing") << c.title;
    EXPECT_TRUE(session["document"].get<std::string>().starts_with(c.document_start)) << session["document"];
    EXPECT_EQ(session["title"], c.title);
    EXPECT_TRUE(session["error"].is_null());
    EXPECT_EQ(model.requests().size(), c.requests) << c.title;
    EXPECT_EQ(events().back().first, "research-pipeline-completed") << c.title;
  }
}

TEST_F(PipelineTest, DeletingASessionStopsItsRun) {
  if (!process::confinement_available()) GTEST_SKIP() << "bubblewrap cannot start here: the consent road is tested";
  // The search's answer is held until the delete is in, so the delete meets the tool call under way.
  std::promise<void> deleted;
  // Shared, because the reply callback captures it by copy and a plain future cannot be copied.
  const std::shared_future<void> released = deleted.get_future().share();
  model_.on("POST", "/v1/messages", full_script("anthropic"));
  brave_.on("GET", "/res/v1/web/search",
            Reply::json(200, R"({"web":{"results":[]}})").then([released](const fakes::ReceivedRequest&) {
              // Bounded, so the fake cannot block for good if the release never comes.
              released.wait_for(std::chrono::seconds(60));
            }));
  // Only starts the run; create_and_finish would wait for a run that is itself waiting on the held
  // search.
  const json created = answer("research_pipeline_create", {{"request", request()}});
  const std::string id = created["id"];
  // Once the search has arrived, planning and the first search turn have been answered, which are
  // the two model requests counted below.
  ASSERT_TRUE(brave_.wait_for_requests(1, std::chrono::seconds(30)));
  EXPECT_TRUE(answer("research_pipeline_delete", {{"id", id}}).is_null());
  deleted.set_value();
  // The checks below are about things that must not happen, so they mean something only once the
  // run has come to rest.
  runtime::wait_idle();
  EXPECT_EQ(model_.requests().size(), 2U) << "no turn after the delete";
  for (const auto& [name, payload] : events()) EXPECT_NE(name, "research-pipeline-completed");
  EXPECT_EQ(failure("research_pipeline_get", {{"id", id}}), "Research session not found: " + id);
  // The tool call under way finished; the next one never started.
  EXPECT_EQ(read_all(folder_of(id) + "/findings.jsonl").find("read_file"), std::string::npos);
  // Deleting takes the session away from the commands but leaves its folder on disk, and a second
  // delete of the same id succeeds quietly.
  EXPECT_TRUE(fs::exists(folder_of(id) + "/session.json"));
  EXPECT_TRUE(answer("research_pipeline_delete", {{"id", id}}).is_null());
}

// The managed run has no synthesis phase and no local tool calls: planning, searching and writing
// are one chat call each.
TEST_F(PipelineTest, ManagedRunMakesThreeChatCalls) {
  use_managed_service();
  // With both provider keys gone, the run shows that it needs neither.
  shell_.state->anthropic_api_key->set(std::nullopt);
  shell_.state->xai_api_key->set(std::nullopt);
  // Longer than the 30,000 characters that are passed on to the writer, so the cut is exercised.
  const std::string search_text(40'000, 's');
  maker_.on("POST", kMakerChat,
            {Reply::json(200, maker_reply("1. plan item")), Reply::json(200, maker_reply(search_text)),
             Reply::json(200, maker_reply("# Managed Report\n\n## Sources\nnone"))});
  const json created = create_and_finish(request());
  const std::string id = created["id"];
  std::vector<std::string> seen;
  // Drops the 18 characters of "research-pipeline-". The nested lookups take the phase, else the
  // activity type, else nothing, which is why the completed entry ends in a space.
  for (const auto& [name, payload] : events())
    seen.push_back(name.substr(18) + " " + payload.value("phase", payload.value("activityType", "")));
  EXPECT_EQ(seen, (std::vector<std::string>{"phase-change planning", "activity text", "phase-change searching",
                                            "activity text", "phase-change writing", "completed "}));
  const json session = answer("research_pipeline_get", {{"id", id}});
  EXPECT_EQ(session["status"], "editing");
  EXPECT_EQ(session["title"], "Managed Report");
  EXPECT_EQ(session["findingsCount"], 1);
  EXPECT_EQ(session["plan"], "1. plan item");
  EXPECT_GT(session["totalCost"].get<double>(), 0);
  const auto findings = read_findings(folder_of(id));
  // The whole search answer is stored as one finding, with the research prompt as its query.
  ASSERT_EQ(findings.size(), 1U);
  EXPECT_EQ(findings[0]["tool"], "trellion_search");
  EXPECT_EQ(findings[0]["query"], "Lighthouse lenses");
  const auto sent = bodies(maker_, kMakerChat);
  ASSERT_EQ(sent.size(), 3U);
  // The three calls are booked in Usage, the service's own as the local ones.
  const auto booked = usage_rows("SELECT session_id, source, total_cost FROM usage");
  ASSERT_EQ(booked.size(), 3U);
  double booked_cost = 0;
  for (const auto& row : booked) {
    EXPECT_EQ(row["session_id"], id);
    EXPECT_EQ(row["source"], "research-pipeline");
    booked_cost += row["total_cost"].get<double>();
  }
  EXPECT_NEAR(booked_cost, session["totalCost"].get<double>(), 1e-9);
  EXPECT_EQ(sent[0]["model"], "synthesis-model");
  EXPECT_EQ(sent[0]["max_tokens"], 4096);
  EXPECT_FALSE(sent[0].contains("provider_options"));
  EXPECT_EQ(sent[1]["model"], "search-model");
  // The search call carries this option; the planning call is checked above to send none.
  EXPECT_EQ(sent[1]["provider_options"], json::parse(R"({"search":true})"));
  EXPECT_EQ(sent[1]["messages"][1]["content"], "Begin researching: Lighthouse lenses");
  const std::string writer = sent[2]["messages"][1]["content"];
  // The writer sees the first 30,000 of the 40,000 characters, then a marker that the rest was
  // cut.
  EXPECT_TRUE(writer.ends_with(std::string(30'000, 's') + "...[truncated]"));
  EXPECT_FALSE(sent[2].contains("tools"));
  EXPECT_EQ(model_.requests().size(), 0U);
}

// The phase that fails decides the outcome: without a plan the session is failed, but once there
// are findings a refused writing call ends in editing.
TEST_F(PipelineTest, ManagedRunFailures) {
  use_managed_service();
  const std::string refused = R"({"error":{"code":"bad_request","type":"invalid","message":"nope"}})";
  maker_.on("POST", kMakerChat, Reply::json(400, refused));
  const json failed = create_and_finish(request());
  const json session = answer("research_pipeline_get", {{"id", failed["id"]}});
  EXPECT_EQ(session["status"], "failed");
  EXPECT_EQ(session["error"], "Planning phase failed: tai: 400 bad_request: nope");
  EXPECT_TRUE(session["completedAt"].is_null());
  // The failed run ends on a phase change, not on a completed event, and repeats the session's
  // error as its detail.
  EXPECT_EQ(events().back().second["phase"], "failed");
  EXPECT_EQ(events().back().second["detail"], session["error"]);

  // Takes the place of the standing refusal for the same path, so the next run gets through
  // planning and searching before it is refused.
  maker_.on("POST", kMakerChat,
            {Reply::json(200, maker_reply("plan")), Reply::json(200, maker_reply("found things")),
             Reply::json(400, refused)});
  shell_.shell->clear_events();
  const json written = create_and_finish(request());
  const json assembled = answer("research_pipeline_get", {{"id", written["id"]}});
  EXPECT_EQ(assembled["status"], "editing");
  EXPECT_EQ(assembled["title"], "Assembly Failed");
  // The raw findings go into the document, so the search result is not lost with the failed
  // writing call.
  EXPECT_EQ(assembled["document"], "# Assembly Failed\n\nError: tai: 400 bad_request: nope\n\nRaw findings:\nfound things");
  EXPECT_TRUE(assembled["error"].is_null());
  EXPECT_EQ(events().back().first, "research-pipeline-completed");
}

}  // namespace
}  // namespace kestrune::commands::research_pipeline
