// The blackboard: its records (file text, decoding forms and faults), the six commands through
// the headless shell, the advance rules as a table (each strategy, the budget, skipped phases,
// past the end) and the context appends.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/dates.h"
#include "commands/blackboard/blackboard_records.h"
#include "commands/workflow/workflow_shell.h"
#include "db/support/log_capture.h"

namespace kestrune::commands::blackboard {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The first phase sets every field and the second just four, so the text also shows what the
// defaults write. Absent values are written as null rather than left out, the counts default to 0,
// the failure strategy to abort, and the whole total 5 comes out as 5.0.
TEST(BlackboardRecords, FileTextAndForms) {
  Workflow wf{"id-1", "Ship",        1,   {{"Plan", "Write it down", "m1", PhaseStatus::completed, "done", 100.0, 2, 1,
                                             FallbackModel{"m2"}},
                                            {"Build", "Go", std::nullopt, PhaseStatus::active}},
              {{"Plan", "Which db?", "sqlite", "t"}},
              WorkflowStatus::active, "2026-12-19T12:00:00Z", 5, std::nullopt};
  EXPECT_EQ(records::to_text(wf),
            R"({"id":"id-1","name":"Ship","currentPhase":1,"phases":[{"name":"Plan","prompt":"Write it down",)"
            R"("model":"m1","status":"completed","outputSummary":"done","cost":100.0,"maxRetries":2,"retryCount":1,)"
            R"("onFailure":{"type":"fallback_model","model":"m2"}},{"name":"Build","prompt":"Go","model":null,)"
            R"("status":"active","outputSummary":null,"cost":null,"maxRetries":0,"retryCount":0,)"
            R"("onFailure":{"type":"abort"}}],"decisions":[{"phase":"Plan","question":"Which db?","answer":"sqlite",)"
            R"("timestamp":"t"}],"status":"active","createdAt":"2026-12-19T12:00:00Z","totalCost":5.0,)"
            R"("budgetLimit":null})");
  EXPECT_TRUE(records::to_pretty_text(wf).starts_with("{\n  \"id\": \"id-1\",\n  \"name\": \"Ship\",\n"));

  // A status may be a name, or a map with that name as its key. maxRetries may be missing but not
  // null, and -1 does not fit its unsigned type. A phase may also come as an array in field order:
  // in the two-element array the slot for model, index 2, may be missing, but status, index 3, may
  // not, so the error says length 3 although the array holds two elements.
  struct Case {
    json phase;
    const char* error;  // null: decodes
  } phases[] = {
      {{{"name", "a"}, {"prompt", "p"}, {"status", "pending"}}, nullptr},
      {{{"name", "a"}, {"prompt", "p"}, {"status", {{"active", nullptr}}}}, nullptr},
      {{{"name", "a"}, {"prompt", "p"}}, "missing field `status`"},
      {{{"name", "a"}, {"prompt", "p"}, {"status", "running"}},
       "unknown variant `running`, expected one of `pending`, `active`, `completed`, `skipped`, `failed`"},
      {{{"name", "a"}, {"prompt", "p"}, {"status", 1}}, "invalid type: integer `1`, expected string or map"},
      {{{"name", "a"}, {"prompt", "p"}, {"status", "pending"}, {"maxRetries", -1}},
       "invalid value: integer `-1`, expected u32"},
      {{{"name", "a"}, {"prompt", "p"}, {"status", "pending"}, {"maxRetries", nullptr}}, "invalid type: null"},
      {{{"name", "a"}, {"prompt", "p"}, {"status", "pending"}, {"onFailure", "skip"}},
       "expected internally tagged enum FailureStrategy"},
      {{{"name", "a"}, {"prompt", "p"}, {"status", "pending"}, {"onFailure", {{"type", "fallback_model"}}}},
       "missing field `model`"},
      {{{"name", "a"}, {"prompt", "p"}, {"status", "pending"}, {"onFailure", {{"type", "later"}}}},
       "unknown variant `later`, expected one of `retry`, `skip`, `abort`, `fallback_model`"},
      {json::array({"a", "p"}), "invalid length 3, expected struct WorkflowPhase with 9 elements"},
      {json::array({"a", "p", nullptr, "pending"}), nullptr},
  };
  for (const auto& c : phases) {
    auto decoded = records::from_json<WorkflowPhase>(c.phase);
    // The good cases leave onFailure out, so they must end up with the aborting default.
    // EXPECT_TRUE does not stop the test, hence the second check before the dereference.
    if (!c.error) {
      EXPECT_TRUE(decoded) << c.phase << ": " << decoded.error();
      if (decoded) { EXPECT_TRUE(std::holds_alternative<AbortWorkflow>(decoded->on_failure)); }
      continue;
    }
    ASSERT_FALSE(decoded) << c.phase;
    EXPECT_NE(decoded.error().find(c.error), std::string::npos) << decoded.error();
  }
  // A strategy reads either as an object tagged by type, where unknown keys are ignored, or as an
  // array holding the tag and then its data.
  auto strategy = [](json value) { return records::from_json<FailureStrategy>(value); };
  EXPECT_EQ(std::get<FallbackModel>(*strategy({{"model", "x"}, {"type", "fallback_model"}})).model, "x");
  EXPECT_EQ(std::get<FallbackModel>(*strategy(json::array({"fallback_model", "y"}))).model, "y");
  EXPECT_TRUE(std::holds_alternative<SkipPhase>(*strategy({{"type", "skip"}, {"why", 1}})));
  EXPECT_TRUE(std::holds_alternative<RetryPhase>(*strategy(json::array({"retry"}))));
  // The decisions list is required even when there are none; an empty array has to be given, as in
  // the next text.
  auto workflow = records::from_text<Workflow>(
      R"({"id":"w","name":"n","currentPhase":7,"phases":[],"status":"active","createdAt":"c","totalCost":0})");
  ASSERT_FALSE(workflow);
  EXPECT_NE(workflow.error().find("missing field `decisions`"), std::string::npos) << workflow.error();
  workflow = records::from_text<Workflow>(
      R"({"id":"w","name":"n","currentPhase":7,"phases":[],"decisions":[],"status":"pending","createdAt":"c",)"
      R"("totalCost":0})");
  ASSERT_FALSE(workflow);
  EXPECT_NE(workflow.error().find("unknown variant `pending`, expected one of `active`, `completed`, `failed`"),
            std::string::npos);
  // Eight of the nine elements are given: the budget comes last and may be missing. A current
  // phase of 7 with no phases passes, so decoding does not check the index against the list, and
  // advancing has to cope with an index past the end.
  auto array_form = records::from_json<Workflow>(json::array({"w", "n", 7, json::array(), json::array(), "active",
                                                              "c", 0}));
  ASSERT_TRUE(array_form) << array_form.error();
  EXPECT_EQ(array_form->total_cost, 0.0);
  EXPECT_FALSE(array_form->budget_limit);
}

class Blackboard : public ::testing::Test {
 protected:
  json ok(std::string_view command, json more = json::object()) { return app.ok(command, app.args(std::move(more))); }
  fs::path state_dir() const { return fs::path(app.sandbox()) / ".agent-state"; }
  std::string file(const char* name) const { return testing::WorkflowShell::read(state_dir() / name); }
  // The fixed keys are written last, so more can add fields such as model or onFailure but cannot
  // change name, prompt or status.
  static json phase(const std::string& name, const std::string& status, json more = json::object()) {
    more["name"] = name;
    more["prompt"] = name + " prompt";
    more["status"] = status;
    return more;
  }
  json stored() const { return json::parse(file("workflow.json")); }
  // This goes through the command instead of writing the file, so the workflow is decoded and
  // encoded again, and fields a test leaves out, such as retryCount, are stored with their
  // defaults.
  void store(json workflow) { ok("blackboard_set_workflow", {{"workflow", std::move(workflow)}}); }
  // Unlike phase(), this merges more last, so a test can override defaults such as status or
  // totalCost as well as add budgetLimit.
  static json workflow(json phases, std::uint64_t current = 0, json more = json::object()) {
    json wf = {{"id", "w"},        {"name", "W"},       {"currentPhase", current}, {"phases", std::move(phases)},
               {"decisions", json::array()}, {"status", "active"}, {"createdAt", "t"}, {"totalCost", 0}};
    wf.update(more);
    return wf;
  }

  testing::WorkflowShell app;
};

TEST_F(Blackboard, CreateGetAndReplace) {
  // Asking before there is a workflow answers null and is no error, yet it already creates the
  // state folder. Advancing in the same state does fail.
  EXPECT_TRUE(ok("blackboard_get_workflow").is_null());
  EXPECT_TRUE(fs::is_directory(state_dir()));
  EXPECT_EQ(app.failure("blackboard_advance_phase", app.args()), "No active workflow");
  // The statuses passed in are not kept: the first phase becomes active and the others pending,
  // though all three came in as failed. The model of A is kept.
  auto made = ok("blackboard_create_workflow",
                 {{"name", "Ship"},
                  {"phases", {phase("A", "failed", {{"model", "m"}}), phase("B", "failed"), phase("C", "failed")}}});
  EXPECT_EQ(made["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(made["id"].get<std::string>()[14], '4');
  EXPECT_EQ(made["currentPhase"], 0);
  EXPECT_EQ(made["status"], "active");
  EXPECT_EQ(made["totalCost"], 0.0);
  EXPECT_EQ(made["decisions"], json::array());
  EXPECT_TRUE(made["budgetLimit"].is_null());
  EXPECT_EQ(made["phases"][0]["status"], "active");
  EXPECT_EQ(made["phases"][0]["model"], "m");
  EXPECT_EQ(made["phases"][1]["status"], "pending");
  EXPECT_EQ(made["phases"][2]["status"], "pending");
  EXPECT_TRUE(base::is_iso8601_datetime(made["createdAt"].get<std::string>()));
  // Twenty characters mean whole seconds and a closing Z, as in 2026-12-19T12:00:00Z, with no
  // fraction.
  EXPECT_EQ(made["createdAt"].get<std::string>().size(), 20u);
  EXPECT_EQ(ok("blackboard_get_workflow"), made);
  EXPECT_EQ(file("workflow.json").back(), '}');
  EXPECT_TRUE(file("workflow.json").starts_with("{\n  \"id\": "));

  EXPECT_EQ(ok("blackboard_create_workflow", {{"name", "B"}, {"phases", json::array()}, {"budgetLimit", 3}})["budgetLimit"],
            3.0);
  // A phase needs a status to decode, even though the command would replace it, so leaving it out
  // is refused.
  EXPECT_NE(app.failure("blackboard_create_workflow", app.args({{"name", "x"}, {"phases", {{{"name", "a"}, {"prompt", "p"}}}}}))
                .find("invalid args `phases` for command `blackboard_create_workflow`"),
            std::string::npos);
  EXPECT_NE(app.failure("blackboard_set_workflow", app.args({{"workflow", workflow(json::array(), 0, {{"status", "pending"}})}}))
                .find("invalid args `workflow`"),
            std::string::npos);

  // A file that does not parse counts as no workflow, for reading and advancing alike. A sandbox
  // that does not exist is an error instead of a null answer.
  app.box.write(".agent-state/workflow.json", "{broken");
  EXPECT_TRUE(ok("blackboard_get_workflow").is_null());
  EXPECT_EQ(app.failure("blackboard_advance_phase", app.args()), "No active workflow");
  EXPECT_TRUE(app.failure("blackboard_get_workflow", {{"sandboxPath", app.sandbox() + "/nowhere"}})
                  .starts_with("Sandbox folder not found: "));
}

// A failed current phase is handled by its own strategy. Otherwise an active one is completed and
// the next pending phase after it starts; if there is none, the workflow is completed and
// currentPhase stays where it was.
TEST_F(Blackboard, AdvanceRules) {
  // A retry is allowed while retryCount is below maxRetries: 1 of 2 runs again, 2 of 2 fails, and
  // so does 0 of 0. A fallback is also allowed whenever retryCount is 0, so with maxRetries 0 it
  // runs once and then fails at retryCount 1.
  struct Case {
    const char* what;
    json workflow;
    // Phase numbers in the prompt count from 1 over the whole list, skipped phases included, so
    // index 3 gives Phase 4. The closing model line appears when the phase has a model, and a
    // fallback's model takes the place of the old one.
    json answer;  // the prompt, or null
    std::string status;
    std::uint64_t current;
    // Phase statuses after the call. With the budget used up, 5 spent of 5, they stay as they were
    // and just the workflow is marked failed.
    std::vector<std::string> statuses;
  } cases[] = {
      {"a fresh workflow moves to its second phase",
       workflow({phase("A", "active"), phase("B", "pending"), phase("C", "pending")}), "[Phase 2: B]\nB prompt",
       "active", 1, {"completed", "active", "pending"}},
      {"skipped phases are passed over",
       workflow({phase("A", "completed"), phase("B", "active"), phase("C", "skipped"),
                 phase("D", "pending", {{"model", "big"}})}, 1),
       "[Phase 4: D]\nD prompt\n\n[Use model: big]", "active", 3, {"completed", "completed", "skipped", "active"}},
      {"a pending current phase is left pending",
       workflow({phase("A", "pending"), phase("B", "pending")}), "[Phase 2: B]\nB prompt", "active", 1,
       {"pending", "active"}},
      {"no pending phase after: completed", workflow({phase("A", "active"), phase("B", "completed")}), nullptr,
       "completed", 0, {"completed", "completed"}},
      {"past the end", workflow({phase("A", "completed")}, 1), nullptr, "completed", 1, {"completed"}},
      {"no phases", workflow(json::array()), nullptr, "completed", 0, {}},
      {"the default strategy aborts", workflow({phase("A", "failed"), phase("B", "pending")}), nullptr, "failed", 0,
       {"failed", "pending"}},
      {"skip", workflow({phase("A", "failed", {{"onFailure", {{"type", "skip"}}}}), phase("B", "pending")}),
       "[Phase 2: B]\nB prompt", "active", 1, {"skipped", "active"}},
      {"retry within its count",
       workflow({phase("A", "failed", {{"onFailure", {{"type", "retry"}}}, {"maxRetries", 2}, {"retryCount", 1}})}),
       "[Phase 1: A]\nA prompt", "active", 0, {"active"}},
      {"retry spent", workflow({phase("A", "failed", {{"onFailure", {{"type", "retry"}}}, {"maxRetries", 2},
                                                      {"retryCount", 2}})}),
       nullptr, "failed", 0, {"failed"}},
      {"retry without retries", workflow({phase("A", "failed", {{"onFailure", {{"type", "retry"}}}})}), nullptr,
       "failed", 0, {"failed"}},
      {"a first fallback is always allowed",
       workflow({phase("A", "failed", {{"onFailure", {{"type", "fallback_model"}, {"model", "x"}}}, {"model", "y"}})}),
       "[Phase 1: A]\nA prompt\n\n[Use model: x]", "active", 0, {"active"}},
      {"fallbacks end at maxRetries",
       workflow({phase("A", "failed", {{"onFailure", {{"type", "fallback_model"}, {"model", "x"}}}, {"retryCount", 1}})}),
       nullptr, "failed", 0, {"failed"}},
      {"fallbacks within maxRetries",
       workflow({phase("A", "failed", {{"onFailure", {{"type", "fallback_model"}, {"model", "x"}}}, {"maxRetries", 3},
                                       {"retryCount", 2}})}),
       "[Phase 1: A]\nA prompt\n\n[Use model: x]", "active", 0, {"active"}},
      {"budget used up", workflow({phase("A", "active"), phase("B", "pending")}, 0, {{"totalCost", 5}, {"budgetLimit", 5}}),
       nullptr, "failed", 0, {"active", "pending"}},
      {"a budget of 0 is no limit",
       workflow({phase("A", "active"), phase("B", "pending")}, 0, {{"totalCost", 5}, {"budgetLimit", 0}}),
       "[Phase 2: B]\nB prompt", "active", 1, {"completed", "active"}},
  };
  // The cases share one sandbox, but store() replaces the whole workflow, so none depends on the
  // one before. No context is written in this test, which is why the prompts begin directly with
  // the phase.
  for (const auto& c : cases) {
    store(c.workflow);
    EXPECT_EQ(ok("blackboard_advance_phase"), c.answer) << c.what;
    const json after = stored();
    EXPECT_EQ(after["status"], c.status) << c.what;
    EXPECT_EQ(after["currentPhase"], c.current) << c.what;
    std::vector<std::string> statuses;
    for (const auto& p : after["phases"]) statuses.push_back(p["status"]);
    EXPECT_EQ(statuses, c.statuses) << c.what;
  }
  // The fallback's model and count are stored.
  store(workflow({phase("A", "failed", {{"onFailure", {{"type", "fallback_model"}, {"model", "x"}}}})}));
  // The phase starts with no model and a retryCount of 0. Storing the new count is what ends the
  // fallbacks: with maxRetries 0, another failure would find it at 1 and fail the workflow.
  ok("blackboard_advance_phase");
  EXPECT_EQ(stored()["phases"][0]["model"], "x");
  EXPECT_EQ(stored()["phases"][0]["retryCount"], 1);

  // A finished workflow is left byte for byte.
  store(workflow({phase("A", "completed")}, 0, {{"status", "completed"}}));
  const std::string before = file("workflow.json");
  EXPECT_TRUE(ok("blackboard_advance_phase").is_null());
  EXPECT_EQ(file("workflow.json"), before);
}

TEST_F(Blackboard, ContextAppendsAndPrompts) {
  EXPECT_EQ(ok("blackboard_get_context"), "");
  // A blank line goes between old and new text once the file holds something: a gets none before
  // it, b does, and an empty text still adds its separator.
  for (auto [text, expected] : {std::pair{"a", "a"}, {"b", "a\n\nb"}, {"", "a\n\nb\n\n"}}) {
    EXPECT_TRUE(ok("blackboard_append_context", {{"text", text}}).is_null());
    EXPECT_EQ(file("context.md"), expected);
  }
  EXPECT_EQ(ok("blackboard_get_context"), "a\n\nb\n\n");
  // A new workflow leaves the context, and the next prompt begins with it.
  ok("blackboard_create_workflow", {{"name", "W"}, {"phases", {phase("A", "pending"), phase("B", "pending")}}});
  // Of the four newlines before the phase, two end the context itself and two separate it from the
  // prompt. The create command made A active, so this advance completes it and starts B.
  EXPECT_EQ(ok("blackboard_advance_phase"), "[Previous work summary]\na\n\nb\n\n\n\n[Phase 2: B]\nB prompt");

  // Bytes that are not UTF-8 read as no context, and are kept when appended to.
  app.box.write(".agent-state/context.md", std::string("caf\xe9", 4));
  EXPECT_EQ(ok("blackboard_get_context"), "");
  ok("blackboard_append_context", {{"text", "more"}});
  // The 4 old bytes, 2 newlines and 4 bytes of new text make 10. The separator shows that
  // appending goes by the stored bytes, not by the empty context that reading answers.
  EXPECT_EQ(file("context.md"), std::string("caf\xe9\n\nmore", 10));

  // A context that cannot be read is left alone.
  fs::remove(state_dir() / "context.md");
  // A directory under the file's name cannot be read as text whatever the user's permissions, and
  // it must still be there after the failed append.
  fs::create_directory(state_dir() / "context.md");
  EXPECT_TRUE(app.failure("blackboard_append_context", app.args({{"text", "x"}})).starts_with("Failed to write context: "));
  EXPECT_TRUE(fs::is_directory(state_dir() / "context.md"));
}

TEST_F(Blackboard, AnAgentStateLinkedOutOfTheSandboxIsRefused) {
  testing::TempFolder elsewhere;
  // The link is made before the first command, since a command would create a real folder under
  // that name. Its target exists, so the refusal comes from where the link leads and not from a
  // broken path.
  fs::create_directory_symlink(elsewhere.path(), state_dir());
  for (const char* command : {"blackboard_get_workflow", "blackboard_get_context", "blackboard_advance_phase"})
    EXPECT_NE(app.failure(command, app.args()).find("is outside the project folder"), std::string::npos) << command;
  EXPECT_NE(app.failure("blackboard_append_context", app.args({{"text", "x"}})).find("outside"), std::string::npos);
  EXPECT_NE(app.failure("blackboard_create_workflow", app.args({{"name", "n"}, {"phases", json::array()}}))
                .find("outside"),
            std::string::npos);
  // An error alone would not be enough: a writing command must not have left a file behind the
  // link before it failed.
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

// A folder that cannot be made is warned about by every command, and once more by those that write.
TEST_F(Blackboard, AFolderThatCannotBeMadeIsWarnedAboutAndTheCommandGoesOn) {
  // A plain file under the folder's name makes creating the directory fail.
  app.box.write(".agent-state", "a file in the way");
  const std::string target = "kestrune_lib::commands::blackboard";
  const std::string base = "Failed to create agent-state dir: ";
  struct Case {
    const char* command;
    json args;
    const char* again;  // the writing commands' own warning; null: none
  } cases[] = {
      {"blackboard_get_workflow", json::object(), nullptr},
      {"blackboard_get_context", json::object(), nullptr},
      {"blackboard_advance_phase", json::object(), nullptr},
      {"blackboard_append_context", {{"text", "x"}}, "Failed to create context state dir: "},
      {"blackboard_set_workflow", {{"workflow", workflow(json::array())}}, "Failed to create workflow state dir: "},
      {"blackboard_create_workflow", {{"name", "n"}, {"phases", json::array()}}, "Failed to create workflow state dir: "},
  };
  for (const auto& c : cases) {
    // A new capture for each case keeps the warnings of earlier commands out of the count. The
    // command's own result is not looked at, just what it logs.
    db::testing::LogCapture capture;
    (void)app.invoke(c.command, app.args(c.args));
    std::vector<std::string> warnings;
    for (const auto& line : capture.lines())
      if (line.target == target && line.level == spdlog::level::warn) warnings.push_back(line.text);
    ASSERT_EQ(warnings.size(), c.again ? 2u : 1u) << c.command;
    EXPECT_TRUE(warnings[0].starts_with(base)) << c.command << ": " << warnings[0];
    // The text must go on after the fixed prefix, so that the warning carries a reason.
    EXPECT_GT(warnings[0].size(), base.size()) << c.command;
    if (c.again) {
      EXPECT_TRUE(warnings[1].starts_with(c.again)) << c.command << ": " << warnings[1];
    }
  }
}

}  // namespace
}  // namespace kestrune::commands::blackboard
