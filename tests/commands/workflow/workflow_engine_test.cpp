// The engine: run order and levels, gating and input gathering, every node type and operator, and
// whole runs through the headless shell: event order, reviews answered, timed out, closed by the
// run's end and by a cancel, and two runs started in one millisecond.
#include <gtest/gtest.h>

#include <future>

#include "commands/workflow/workflow_commands.h"
#include "commands/workflow/workflow_engine.h"
#include "commands/workflow/workflow_events.h"
#include "commands/workflow/workflow_nodes.h"
#include "commands/workflow/workflow_shell.h"

namespace kestrune::commands::workflow {
namespace {

using nlohmann::json;

// The type defaults to "output", which hands its input on unchanged, so tests of order and gating
// need to name nothing but ids.
WorkflowNode node(std::string id, std::string type = "output", json config = json::object()) {
  return {std::move(id), std::move(type), "", 0, 0, std::move(config), {}, {}, std::nullopt};
}
// `port` is the port on the source's side. It matters when a node has several incoming edges,
// because the gathered input is then an object keyed by it.
WorkflowEdge edge(std::string id, std::string source, std::string target, std::string trigger = "onSuccess",
                  std::string port = "out") {
  return {std::move(id), std::move(source), std::move(port), std::move(target), "in", std::move(trigger),
          std::nullopt, std::nullopt};
}
// The id is fixed to "wf"; a test that saves more than one graph sets `id` afterwards to keep them
// apart.
WorkflowDefinition graph(std::vector<WorkflowNode> nodes, std::vector<WorkflowEdge> edges) {
  return {"wf", "W", std::nullopt, std::move(nodes), std::move(edges), 0, 0};
}
std::vector<WorkflowNode> nodes_named(std::initializer_list<const char*> ids) {
  std::vector<WorkflowNode> out;
  for (const char* id : ids) out.push_back(node(id));
  return out;
}

// One sample of every kind, each against the bytes the payload had when it was put together by
// hand: "kind" first, the snake_case keys in their order, every one written.
TEST(WorkflowEvents, EveryKindWritesTheBytesItAlwaysHad) {
  const struct {
    WorkflowEvent event;
    std::string bytes;
  } cases[] = {
      {node_started_event("r", "n\"1"), R"({"kind":"nodeStarted","run_id":"r","node_id":"n\"1"})"},
      {edge_activated_event("r", "e1"), R"({"kind":"edgeActivated","run_id":"r","edge_id":"e1"})"},
      {node_completed_event("r", "n", nlohmann::json::parse(R"({"b":[1,2.5,null],"a":"x"})")),
       R"({"kind":"nodeCompleted","run_id":"r","node_id":"n","output":{"a":"x","b":[1,2.5,null]}})"},
      {node_completed_event("r", "n", nullptr), R"({"kind":"nodeCompleted","run_id":"r","node_id":"n","output":null})"},
      {node_failed_event("r", "n", "bad\ttab"), R"({"kind":"nodeFailed","run_id":"r","node_id":"n","error":"bad\ttab"})"},
      {node_paused_event("r", "n", "Look?"), R"({"kind":"nodePaused","run_id":"r","node_id":"n","prompt":"Look?"})"},
      {workflow_completed_event("r"), R"({"kind":"workflowCompleted","run_id":"r","total_cost_ticks":0})"},
      {workflow_failed_event("r", "cycle"), R"({"kind":"workflowFailed","run_id":"r","error":"cycle"})"},
  };
  // Compares text, not parsed JSON, so key order and spacing count. The event's own keys keep
  // their written order, while a node's output is a sorted JSON object: {"b":..,"a":..} comes out
  // with "a" first.
  for (const auto& c : cases) EXPECT_EQ(shell::payload_text(c.event), c.bytes);
}

// Ready nodes wait on a stack whose start is sorted by bytes, and the last one is taken first: B <
// a < ab gives ab, a, B. Nodes freed later are pushed in edge order, so r frees x then y and y
// runs first. Loop edges are left out of the count; an onError edge is not, so a self-edge with
// that trigger is still a cycle.
TEST(WorkflowOrder, KahnWithAStackAndLevels) {
  using Levels = std::vector<std::vector<std::string>>;
  struct Case {
    const char* what;
    WorkflowDefinition wf;
    std::vector<std::string> order;  // empty with `cycle`
    // A node's level is one past its deepest predecessor. In the diamond, d hangs directly on a
    // but also on c at level 2, so it lands on level 3 and not 1. An empty graph still gives one
    // empty level.
    Levels levels;
    bool cycle = false;
  } cases[] = {
      {"no nodes", graph({}, {}), {}, {{}}},
      {"two free nodes: the greatest first", graph(nodes_named({"a", "b"}), {}), {"b", "a"}, {{"b", "a"}}},
      {"byte order, a prefix first", graph(nodes_named({"ab", "B", "a"}), {}), {"ab", "a", "B"}, {{"ab", "a", "B"}}},
      {"newly ready nodes are taken last pushed first",
       graph(nodes_named({"r", "x", "y"}), {edge("1", "r", "x"), edge("2", "r", "y")}), {"r", "y", "x"},
       {{"r"}, {"y", "x"}}},
      {"a diamond with a long side",
       graph(nodes_named({"a", "b", "c", "d"}),
             {edge("1", "a", "b"), edge("2", "b", "c"), edge("3", "a", "d"), edge("4", "c", "d")}),
       {"a", "b", "c", "d"}, {{"a"}, {"b"}, {"c"}, {"d"}}},
      {"parallel edges count once each", graph(nodes_named({"a", "b"}), {edge("1", "a", "b"), edge("2", "a", "b")}),
       {"a", "b"}, {{"a"}, {"b"}}},
      {"a cycle closed by a loop edge runs",
       graph(nodes_named({"a", "b"}), {edge("1", "a", "b"), edge("2", "b", "a", "loop")}), {"a", "b"},
       {{"a"}, {"b"}}},
      {"a cycle", graph(nodes_named({"a", "b"}), {edge("1", "a", "b"), edge("2", "b", "a")}), {}, {}, true},
      {"a self-edge", graph(nodes_named({"a"}), {edge("1", "a", "a", "onError")}), {}, {}, true},
      {"an edge to no node", graph(nodes_named({"a"}), {edge("1", "a", "ghost")}), {}, {}, true},
      {"an edge from no node", graph(nodes_named({"a"}), {edge("1", "ghost", "a")}), {}, {}, true},
      {"a repeated id", graph(nodes_named({"a", "a"}), {}), {}, {}, true},
  };
  for (const auto& c : cases) {
    auto order = topological_order(c.wf);
    if (c.cycle) {
      ASSERT_FALSE(order) << c.what;
      // Edges naming an absent node and repeated ids are reported with this same text, though
      // nothing in them goes round.
      EXPECT_EQ(order.error(), "Cycle detected in workflow") << c.what;
      continue;
    }
    ASSERT_TRUE(order) << c.what;
    EXPECT_EQ(*order, c.order) << c.what;
    EXPECT_EQ(compute_levels(c.wf, *order), c.levels) << c.what;
  }
}

TEST(WorkflowGating, TriggersAgainstTheOutputsSoFar) {
  // A null output marks a node that failed, and a missing entry one that was skipped. onSuccess
  // needs a non-null output, onError accepts null or missing, and a trigger such as "loop" or an
  // unknown word never blocks.
  const OutputTable outputs{{"ok", json{{"v", 1}}}, {"failed", json()}};
  struct Case {
    WorkflowEdge edge;
    bool runs;
  } cases[] = {
      {edge("1", "ok", "t"), true},           {edge("1", "failed", "t"), false},
      {edge("1", "skipped", "t"), false},     {edge("1", "ok", "t", "onError"), false},
      {edge("1", "failed", "t", "onError"), true}, {edge("1", "skipped", "t", "onError"), true},
      {edge("1", "skipped", "t", "loop"), true},   {edge("1", "failed", "t", "whenever"), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(should_execute_node("t", {c.edge}, outputs), c.runs) << c.edge.source << " " << c.edge.trigger;
  EXPECT_TRUE(should_execute_node("t", {}, outputs));
  // All incoming edges must agree: the first passes here, yet the failed source of the second is
  // enough to block the node.
  EXPECT_FALSE(should_execute_node("t", {edge("1", "ok", "t"), edge("2", "failed", "t")}, outputs));
}

TEST(WorkflowInput, GatheredFromIncomingEdges) {
  const OutputTable outputs{{"a", json("A")}, {"b", json{{"n", 2}}}};
  // The edge leads to x, so t has no incoming edge and its input is null.
  EXPECT_EQ(gather_node_input("t", {edge("1", "a", "x")}, outputs), json());
  // A single edge passes the source's output bare, without wrapping it under the port name "out".
  EXPECT_EQ(gather_node_input("t", {edge("1", "b", "t")}, outputs), (json{{"n", 2}}));
  EXPECT_EQ(gather_node_input("t", {edge("1", "nothing", "t")}, outputs), json());
  // With several edges the input is an object keyed by source port. A source without an output
  // still gets its member, set to null, so the node can tell which port stayed empty.
  EXPECT_EQ(gather_node_input("t", {edge("1", "a", "t", "onSuccess", "left"), edge("2", "b", "t", "loop", "right"),
                                    edge("3", "nothing", "t", "onSuccess", "none")},
                              outputs),
            (json{{"left", "A"}, {"right", {{"n", 2}}}, {"none", nullptr}}));
  // A later edge on the same port replaces the earlier value.
  EXPECT_EQ(gather_node_input("t", {edge("1", "a", "t", "onSuccess", "p"), edge("2", "b", "t", "onSuccess", "p")},
                              outputs),
            (json{{"p", {{"n", 2}}}}));
}

// Calls the node executor directly, without a run or an application, so results and error texts
// can be checked value by value.
TEST(WorkflowNodes, EveryTypeAndOperator) {
  WorkflowRunState runs;
  const ProfileMap profiles{{"writer", {"stored", "W", "anthropic", "model-w", {}, {}, {}, {}, {}}}};
  auto run = [&](const WorkflowNode& n, const json& input) {
    // The application pointer is null, which suits these cases: the one humanReview node among
    // them comes back with its missing config error instead of pausing.
    return execute_workflow_node(input, nullptr, runs, n, profiles, "run-1");
  };
  auto data = [](json settings) { return json{{"data", std::move(settings)}}; };
  // Folds success and failure into one json value, the boolean "result" or the error text, so that
  // a bad regex can sit in the same table as the ordinary cases.
  auto condition = [&](json settings, const json& input) {
    auto out = run(node("c", "condition", data(std::move(settings))), input);
    return out ? json(out->at("result")) : json(out.error());
  };
  // The nested braces around "first" make `items` an array holding one object, which the path
  // items.0.name reaches as /items/0/name.
  const json counted = {{"count", 5}, {"name", "widget"}, {"nil", nullptr}, {"items", {{{"name", "first"}}}}};
  // Comparisons read text leniently: "widget" counts as 0, so 0 > 3 is false, and a `value` that
  // is a number instead of a text also reads as 0, so 5 > 10 turns into 5 > 0 and holds. A path
  // that cannot be parsed or found is absent, which fails exists but satisfies neq. The key "a~2"
  // is there in the input, yet ~2 is no valid JSON pointer escape, so it is not found.
  struct Case {
    const char* what;
    json settings;
    json input;
    json result;
  } conditions[] = {
      {"no mode, no pattern", json::object(), "anything", true},
      {"regex, flag i", {{"pattern", "^abc"}, {"flags", "gi"}}, "ABCdef", true},
      {"regex without i", {{"pattern", "^abc"}}, "ABCdef", false},
      {"regex over an object's text", {{"pattern", "\"count\":5"}}, counted, true},
      {"bad regex", {{"pattern", "("}}, "x", "Invalid regex: missing ): ("},
      {"gt on a number", {{"mode", "json_path"}, {"jsonPath", "$.count"}, {"operator", "gt"}, {"value", "3"}},
       counted, true},
      {"gt on a text counts it as 0",
       {{"mode", "json_path"}, {"jsonPath", "$.name"}, {"operator", "gt"}, {"value", "3"}}, counted, false},
      {"lt", {{"mode", "json_path"}, {"jsonPath", "count"}, {"operator", "lt"}, {"value", "5.5"}}, counted, true},
      {"a value given as a number reads as 0",
       {{"mode", "json_path"}, {"jsonPath", "$.count"}, {"operator", "gt"}, {"value", 10}}, counted, true},
      {"eq by digits", {{"mode", "json_path"}, {"jsonPath", "$.count"}, {"operator", "eq"}, {"value", "5"}},
       counted, true},
      {"eq on a text's content", {{"mode", "json_path"}, {"jsonPath", "$.name"}, {"operator", "eq"},
       {"value", "widget"}}, counted, true},
      {"neq of an absent target", {{"mode", "json_path"}, {"jsonPath", "$.gone"}, {"operator", "neq"},
       {"value", "x"}}, counted, true},
      {"exists by default, null included", {{"mode", "json_path"}, {"jsonPath", "$.nil"}}, counted, true},
      {"a bare $ addresses the empty name", {{"mode", "json_path"}, {"jsonPath", "$"}}, counted, false},
      {"array index", {{"mode", "json_path"}, {"jsonPath", "items.0.name"}, {"operator", "contains"},
       {"value", "irs"}}, counted, true},
      {"an unparsable pointer is absent", {{"mode", "json_path"}, {"jsonPath", "a~2"}}, json{{"a~2", 1}}, false},
      {"contains needs a text", {{"mode", "json_path"}, {"jsonPath", "$.count"}, {"operator", "contains"},
       {"value", "5"}}, counted, false},
      {"an unknown operator", {{"mode", "json_path"}, {"jsonPath", "$.count"}, {"operator", "lte"}}, counted, false},
      {"llm mode is not connected", {{"mode", "llm"}, {"llmPrompt", "is it good?"}}, "x", false},
      {"an unknown mode", {{"mode", "fuzzy"}}, "x", false},
  };
  for (const auto& c : conditions) EXPECT_EQ(condition(c.settings, c.input), c.result) << c.what;
  // The port is the text "true", not a boolean, and the untouched input travels along with the
  // verdict.
  EXPECT_EQ(*run(node("c", "condition", data(json::object())), "x"),
            (json{{"input", "x"}, {"port", "true"}, {"result", true}}));
  // Settings must sit under "data"; an empty object, a non-object and an object with other keys
  // all give the same error.
  for (const json& missing : {json::object(), json(5), json{{"other", 1}}})
    EXPECT_EQ(run(node("c", "condition", missing), "x").error(), "Missing condition config") << missing;
  // Settings of the wrong kind take their defaults.
  EXPECT_EQ(condition(json("not an object"), "x"), true);

  // Pass-through, transform, tool call, agent step, sub-workflow and unknown types.
  const json object = {{"k", 1.5}};
  for (const char* type : {"input", "output", "aggregator"}) EXPECT_EQ(*run(node("p", type), object), object);
  // Without an expression an object becomes its compact JSON text, while a string passes as it is,
  // with no quotes added.
  EXPECT_EQ(*run(node("t", "transform"), object), "{\"k\":1.5}");
  EXPECT_EQ(*run(node("t", "transform"), "plain"), "plain");
  // The input is the placeholder itself, so putting it in gives the expression back. A replacement
  // that scanned its own result again would never come to an end.
  EXPECT_EQ(*run(node("t", "transform", data({{"expression", "<{input}|{input}>"}})), "{input}"),
            "<{input}|{input}>");
  EXPECT_EQ(run(node("tc", "toolCall"), object).error(), "Missing toolCall config");
  // An unconnected tool answers with a normal output, not an error, so nodes behind an onSuccess
  // edge would still run.
  EXPECT_EQ(*run(node("tc", "toolCall", data({{"toolName", "grep"}})), object),
            (json{{"message", "Tool dispatch will be connected in Phase 3"}, {"status", "not_connected"},
                  {"tool", "grep"}}));
  EXPECT_EQ(run(node("a", "agentStep"), object).error(), "Missing agentStep config");
  EXPECT_EQ(*run(node("a", "agentStep", data({{"profileId", "writer"}, {"prompt", "go"}})), object),
            (json{{"input", object}, {"message", "Agent execution will be connected when trellion-agent is linked"},
                  {"model", "model-w"}, {"profile", "writer"}, {"prompt", "go"}, {"status", "not_connected"}}));
  // An unknown profile is no failure either: the node completes and says so in "model".
  EXPECT_EQ((*run(node("a", "agentStep", data({{"profileId", "nobody"}})), object))["model"], "not_found");
  EXPECT_EQ(run(node("s", "subWorkflow"), object).error(), "SubWorkflow execution not yet implemented");
  // The known type is "aggregator"; "aggregate" is unknown, and the run tests below use it as a
  // node that is sure to fail.
  EXPECT_EQ(run(node("x", "aggregate"), object).error(), "Unknown node type: aggregate");
  EXPECT_EQ(run(node("x", "humanReview"), object).error(), "Missing humanReview config");
}

// The count comes from the input's __loop_iteration, or 0 when that is missing or not an integer.
// If it has reached maxIterations the node exits and leaves it as it is (3 of 3 stays 3);
// otherwise it adds one and then tests the exit condition, so a default limit of 5 lets count 4
// through as 5.
TEST(WorkflowNodes, LoopCountsAndExits) {
  auto loop = [](json settings) { return node("l", "loop", json{{"data", std::move(settings)}}); };
  // 0.1 + 0.2 is not exactly 0.3 in floating point, so eq allows a tiny difference but not 0.0001.
  // An absent path is not read as 0, since 0 >= -1 would exit. A bad regex counts as no match
  // here, whereas the condition node reports an error.
  struct Case {
    const char* what;
    json settings;
    json input;
    json exit;
    json iteration;
  } cases[] = {
      {"first pass", {{"maxIterations", 3}}, json{{"v", 1}}, false, 1},
      {"at the limit", {{"maxIterations", 3}}, json{{"__loop_iteration", 3}}, true, 3},
      {"limit 0 exits at once", {{"maxIterations", 0}}, "x", true, 0},
      {"default limit 5", json::object(), json{{"__loop_iteration", 4}}, false, 5},
      {"gte by default", {{"jsonPath", "$.n"}, {"value", "2"}}, json{{"n", 2}}, true, 1},
      {"eq within epsilon", {{"jsonPath", "$.n"}, {"operator", "eq"}, {"value", "0.3"}}, json{{"n", 0.1 + 0.2}},
       true, 1},
      {"eq beyond epsilon", {{"jsonPath", "$.n"}, {"operator", "eq"}, {"value", "0.3"}}, json{{"n", 0.3001}}, false,
       1},
      {"eq exactly", {{"jsonPath", "$.n"}, {"operator", "eq"}, {"value", "0.5"}}, json{{"n", 0.5}}, true, 1},
      {"neq", {{"jsonPath", "$.n"}, {"operator", "neq"}, {"value", "1"}}, json{{"n", 2}}, true, 1},
      {"exists on an absent path", {{"jsonPath", "$.gone"}, {"operator", "exists"}}, json::object(), true, 1},
      {"gte on an absent path", {{"jsonPath", "$.gone"}, {"value", "-1"}}, json::object(), false, 1},
      {"no lte", {{"jsonPath", "$.n"}, {"operator", "lte"}, {"value", "9"}}, json{{"n", 1}}, false, 1},
      {"regex", {{"mode", "regex"}, {"pattern", "DONE"}, {"flags", "i"}}, "all done", true, 1},
      {"a bad regex is no match", {{"mode", "regex"}, {"pattern", "("}}, "(", false, 1},
      {"llm mode continues", {{"mode", "llm"}}, "x", false, 1},
      {"a float iteration is no count", {{"maxIterations", 3}}, json{{"__loop_iteration", 3.0}}, false, 1},
  };
  for (const auto& c : cases) {
    auto out = run_loop_node(loop(c.settings), c.input);
    ASSERT_TRUE(out) << c.what;
    // The input is wrapped whole under "data", with the loop's own two keys beside it.
    EXPECT_EQ(*out, (json{{"__loop_exit", c.exit}, {"__loop_iteration", c.iteration}, {"data", c.input}})) << c.what;
  }
  EXPECT_EQ(run_loop_node(node("l", "loop"), "x").error(), "Missing loop config");
  // Leading $ signs are dropped and dots become slashes, while a text that already is a pointer
  // stays. An empty path becomes "/", which addresses a member with an empty name; that is why a
  // bare $ finds nothing in the condition table.
  EXPECT_EQ(json_path_to_pointer("$$.a.b"), "/a/b");
  EXPECT_EQ(json_path_to_pointer("/x"), "/x");
  EXPECT_EQ(json_path_to_pointer(""), "/");
}

// Whole runs through the commands.
class WorkflowRuns : public ::testing::Test {
 protected:
  void save(const WorkflowDefinition& wf) {
    app.ok("workflow_save", app.args({{"workflowJson", records::to_text(wf)}}));
  }
  // Returns the run's id, which may come back while the run is still waiting on a review; such
  // tests wait for nodePaused before they act.
  std::string execute(const std::string& id, json input = json("hello")) {
    return app.ok("workflow_execute", app.args({{"workflowId", id}, {"input", std::move(input)}})).get<std::string>();
  }
  // The kinds of the run's events with their node or edge, in order.
  std::vector<std::string> steps(const std::string& run_id) {
    std::vector<std::string> out;
    for (const auto& e : app.events()) {
      // The application keeps the events of all its runs together, so those of other runs must be
      // passed over.
      if (e["run_id"] != run_id) continue;
      std::string step = e["kind"];
      if (e.contains("node_id")) step += " " + e["node_id"].get<std::string>();
      if (e.contains("edge_id")) step += " " + e["edge_id"].get<std::string>();
      if (e.contains("error")) step += " " + e["error"].get<std::string>();
      out.push_back(step);
    }
    return out;
  }
  // A timeout of 0 sets no limit: the review stays open until it is answered or its run is
  // cancelled or ends. Any other value lets it fall back to `default_action`.
  static json review(std::uint64_t timeout, std::string default_action = "approve") {
    return {{"data", {{"prompt", "Ship it?"}, {"timeout", timeout}, {"defaultAction", default_action}}}};
  }
  // input -> review `r` -> output `out`.
  static WorkflowDefinition reviewed(const std::string& id, json review_config) {
    auto wf = graph({node("in", "input"), node("r", "humanReview", std::move(review_config)), node("out")},
                    {edge("e1", "in", "r"), edge("e2", "r", "out")});
    wf.id = id;
    return wf;
  }

  // The test framework builds a new fixture for each test, so events, saved workflows and
  // registered runs start out empty.
  testing::WorkflowShell app;
};

// The input node sends no events; it just supplies the run's input. For the others, nodeStarted
// comes before the edgeActivated of their incoming edges.
TEST_F(WorkflowRuns, EventsOfAChainInOrder) {
  auto wf = graph({node("in", "input"), node("c", "condition", json{{"data", {{"pattern", "ell"}}}}), node("out")},
                  {edge("e1", "in", "c"), edge("e2", "c", "out")});
  save(wf);
  const std::string run_id = execute("wf");
  EXPECT_TRUE(run_id.starts_with("run-"));
  EXPECT_EQ(steps(run_id), (std::vector<std::string>{"nodeStarted c", "edgeActivated e1", "nodeCompleted c",
                                                      "nodeStarted out", "edgeActivated e2", "nodeCompleted out",
                                                      "workflowCompleted"}));
  ASSERT_EQ(app.raw_events().size(), 7u);
  const std::string expected_output = R"({"input":"hello","port":"true","result":true})";
  // Event 5 is the completion of `out`, whose output is the condition's result passed through:
  // "hello" contains "ell", so the port is "true".
  EXPECT_EQ(app.raw_events()[5].payload_json,
            R"({"kind":"nodeCompleted","run_id":")" + run_id + R"(","node_id":"out","output":)" + expected_output + "}");
  EXPECT_EQ(app.raw_events().back().payload_json,
            R"({"kind":"workflowCompleted","run_id":")" + run_id + R"(","total_cost_ticks":0})");
  // A finished run is unregistered, so cancelling it is refused and no cancel flag stays behind.
  EXPECT_EQ(app.failure("workflow_cancel", {{"runId", run_id}}), "No active run: " + run_id);
  EXPECT_TRUE(app.runs->cancels.empty());
}

TEST_F(WorkflowRuns, FailuresSkipsAndCycles) {
  // A fails: B (onSuccess) is skipped, C (onError) runs with null, D (onError from B, skipped) runs too.
  auto wf = graph({node("in", "input"), node("a", "aggregate"), node("b"), node("c"), node("d")},
                  {edge("e1", "in", "a"), edge("e2", "a", "b"), edge("e3", "a", "c", "onError"),
                   edge("e4", "b", "d", "onError")});
  save(wf);
  const std::string run_id = execute("wf");
  // A failed node does not fail the run, which still ends with workflowCompleted. The skipped b
  // leaves no trace at all: neither it nor its edge e2 appears.
  EXPECT_EQ(steps(run_id),
            (std::vector<std::string>{"nodeStarted a", "edgeActivated e1", "nodeFailed a Unknown node type: aggregate",
                                      "nodeStarted c", "edgeActivated e3", "nodeCompleted c", "nodeStarted d",
                                      "edgeActivated e4", "nodeCompleted d", "workflowCompleted"}));
  auto cyclic = graph(nodes_named({"x", "y"}), {edge("e1", "x", "y"), edge("e2", "y", "x")});
  cyclic.id = "cyclic";
  save(cyclic);
  // A cyclic graph can be saved and started, and the caller still gets a run id; the cycle shows
  // up as the run's single event, before a node starts.
  const std::string failed = execute("cyclic");
  EXPECT_EQ(steps(failed), (std::vector<std::string>{"workflowFailed Cycle detected in workflow"}));
  EXPECT_TRUE(app.failure("workflow_execute", app.args({{"workflowId", "none"}, {"input", 1}})).starts_with("load: "));
  // Written straight to disk, because the broken text has to reach the loader without passing
  // through workflow_save.
  app.box.write(".kestrune/workflows/bad.workflow.json", "{");
  EXPECT_TRUE(app.failure("workflow_execute", app.args({{"workflowId", "bad"}, {"input", 1}})).starts_with("parse: "));
  // Leaving `input` out is refused, while an explicit null is a valid input, as the next test
  // shows.
  EXPECT_EQ(app.failure("workflow_execute", app.args({{"workflowId", "wf"}})),
            "invalid args `input` for command `workflow_execute`: command workflow_execute missing required key input");
  EXPECT_TRUE(app.runs->cancels.empty());
}

TEST_F(WorkflowRuns, NullOutputsInputNodesAndLoopEdges) {
  // A null run input: `first` (reached by a trigger that never blocks) completes with null, which
  // is no success, so `second` is skipped; an input node with an edge in still sends nothing.
  auto nulls = graph({node("in", "input"), node("first"), node("second"), node("late", "input")},
                     {edge("e1", "in", "first", "whenever"), edge("e2", "first", "second"),
                      edge("e3", "second", "late")});
  nulls.id = "nulls";
  save(nulls);
  // The null goes in as a JSON value, so the key is present and the command accepts it.
  const std::string run_id = execute("nulls", nullptr);
  EXPECT_EQ(steps(run_id), (std::vector<std::string>{"nodeStarted first", "edgeActivated e1", "nodeCompleted first",
                                                      "workflowCompleted"}));
  ASSERT_EQ(app.raw_events().size(), 4u);
  EXPECT_EQ(app.raw_events()[2].payload_json,
            R"({"kind":"nodeCompleted","run_id":")" + run_id + R"(","node_id":"first","output":null})");

  // A cycle closed by a loop edge: its target starts with the loop edge's member null.
  auto looped = graph({node("in", "input"), node("a"), node("b")},
                      {edge("e1", "in", "a", "onSuccess", "start"), edge("e2", "a", "b"),
                       edge("back", "b", "a", "loop", "again")});
  looped.id = "looped";
  save(looped);
  const std::string loop_run = execute("looped");
  // Both of a's edges are activated although b has not run yet, because a loop trigger does not
  // block. Each node runs once: the loop edge does not send the run back to a.
  EXPECT_EQ(steps(loop_run), (std::vector<std::string>{"nodeStarted a", "edgeActivated e1", "edgeActivated back",
                                                       "nodeCompleted a", "nodeStarted b", "edgeActivated e2",
                                                       "nodeCompleted b", "workflowCompleted"}));
  // Two incoming edges make a's input an object keyed by port: "start" holds the run's input and
  // "again" is null, as b has no output yet.
  EXPECT_EQ(app.wait_for_kind("nodeCompleted", "a", loop_run)["output"], (json{{"again", nullptr}, {"start", "hello"}}));
}

TEST_F(WorkflowRuns, ReviewsAnsweredAndTimedOut) {
  save(reviewed("wf", review(0)));
  const std::string run_id = execute("wf");
  EXPECT_EQ(app.wait_for_kind("nodePaused")["prompt"], "Ship it?");
  // The action is free text: it is kept word for word in the output, and since it is not "approve"
  // the port becomes "rejected".
  EXPECT_TRUE(app.ok("workflow_resume_node", {{"runId", run_id}, {"nodeId", "r"}, {"action", "looks risky"}}).is_null());
  // The first answer used up the review, so a second one finds nothing pending.
  EXPECT_EQ(app.failure("workflow_resume_node", {{"runId", run_id}, {"nodeId", "r"}, {"action", "approve"}}),
            "No pending review for " + run_id + "/r");
  auto completed = app.wait_for_kind("nodeCompleted", "out");
  EXPECT_EQ(completed["output"], (json{{"action", "looks risky"}, {"input", "hello"}, {"port", "rejected"}}));

  // Two reviews in one level: one times out to its default while the other still waits.
  auto wf = graph({node("in", "input"), node("quick", "humanReview", review(1, "reject")),
                   node("slow", "humanReview", review(0))},
                  {edge("e1", "in", "quick"), edge("e2", "in", "slow")});
  wf.id = "two";
  save(wf);
  const std::string second = execute("two");
  EXPECT_EQ(app.wait_for_kind("nodeCompleted", "quick")["output"]["port"], "rejected");
  // Waits until the slow review is open, since answering it before that would find nothing to
  // answer.
  app.wait_for_kind("nodePaused", "slow");
  // The run is still going, so the timed-out review is still known, but nobody listens to it any
  // more. Hence an error other than the "No pending review" of an answered one.
  EXPECT_EQ(app.failure("workflow_resume_node", {{"runId", second}, {"nodeId", "quick"}, {"action", "approve"}}),
            "Review channel closed");
  app.ok("workflow_resume_node", {{"runId", second}, {"nodeId", "slow"}, {"action", "approve"}});
  EXPECT_EQ(app.wait_for_kind("nodeCompleted", "slow")["output"]["port"], "approved");
  EXPECT_EQ(steps(second).back(), "workflowCompleted");
}

TEST_F(WorkflowRuns, ReviewsClosedByTheRunsEnd) {
  // A review whose run unregisters wakes with the channel closed and takes its default action.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  // Registers a run without a workflow behind it, so that the test itself decides when the run
  // ends.
  const std::string run_id = app.runs->register_run(flag);
  auto waiting = [&](const char* id, const char* action) {
    // `id` and `action` are captured by value because they are parameters of the outer lambda and
    // are gone once it returns. The rest belongs to the test or its fixture and outlives the
    // threads.
    return std::async(std::launch::async, [&, id, action] {
      return execute_workflow_node("x", app.app_ptr(), *app.runs, node(id, "humanReview", review(0, action)), {},
                                   run_id);
    });
  };
  auto first = waiting("r1", "approve");
  auto second = waiting("r2", "reject");
  // Both reviews must be open before the run is unregistered, or a node could open its review
  // after the closing and wait without end.
  app.wait_for_kind("nodePaused", "r1");
  app.wait_for_kind("nodePaused", "r2");
  // The cancel flag stays false, so the woken nodes take their default actions; with the flag set,
  // a node fails with "Cancelled", as the next test shows.
  unregister_run(*app.runs, run_id);
  EXPECT_EQ((*first.get())["port"], "approved");
  EXPECT_EQ((*second.get())["action"], "reject");
  EXPECT_TRUE(app.runs->reviews.empty());
  // Unregistering an unknown id must simply do nothing.
  unregister_run(*app.runs, "run-unknown");
}

TEST_F(WorkflowRuns, CancelClosesTheReviewAndStartsNoLaterLevel) {
  save(reviewed("wf", review(0)));
  const std::string run_id = execute("wf");
  app.wait_for_kind("nodePaused");
  EXPECT_TRUE(app.ok("workflow_cancel", {{"runId", run_id}}).is_null());
  // The closed review fails its node instead of taking the default "approve", and `out` on the
  // next level never starts.
  EXPECT_EQ(steps(run_id), (std::vector<std::string>{"nodeStarted r", "edgeActivated e1", "nodePaused r",
                                                      "nodeFailed r Cancelled", "workflowFailed Cancelled"}));
  EXPECT_EQ(app.failure("workflow_cancel", {{"runId", run_id}}), "No active run: " + run_id);

  // On the last level too: the run does not complete as if the reviewer had approved.
  auto last = graph({node("in", "input"), node("r", "humanReview", review(0))}, {edge("e1", "in", "r")});
  last.id = "last";
  save(last);
  const std::string second = execute("last");
  app.wait_for_kind("nodePaused", "r", second);
  app.ok("workflow_cancel", {{"runId", second}});
  EXPECT_EQ(steps(second).back(), "workflowFailed Cancelled");
}

// Cancelling raises the flag but leaves the run registered, so a repeated cancel succeeds too. The
// id becomes unknown once the run is unregistered.
TEST(WorkflowRegistry, CancelTwiceBeforeTheEnd) {
  WorkflowRunState runs;
  auto flag = std::make_shared<std::atomic<bool>>(false);
  const std::string id = runs.register_run(flag);
  EXPECT_TRUE(cancel_run(runs, id));
  EXPECT_TRUE(cancel_run(runs, id));
  EXPECT_TRUE(flag->load());
  unregister_run(runs, id);
  EXPECT_EQ(cancel_run(runs, id).error(), "No active run: " + id);
}

TEST_F(WorkflowRuns, TwoRunsInOneMillisecondKeepTheirOwnIds) {
  // The fixed clock has to be in place before the first start, because the run id is made from it.
  app.runs->clock = [] { return std::uint64_t{1700000000123}; };
  save(reviewed("wf", review(0)));
  const std::string first = execute("wf");
  // The first run is still held by its review, so its id is taken and the second gets the suffix
  // -1.
  const std::string second = execute("wf");
  EXPECT_EQ(first, "run-1700000000123");
  EXPECT_EQ(second, "run-1700000000123-1");
  app.wait_for_kind("nodePaused", "r", first);
  app.wait_for_kind("nodePaused", "r", second);
  // Both runs wait on a node called r. Cancelling one and answering the other shows that reviews
  // are told apart by run as well as by node.
  app.ok("workflow_cancel", {{"runId", first}});
  app.ok("workflow_resume_node", {{"runId", second}, {"nodeId", "r"}, {"action", "approve"}});
  EXPECT_EQ(steps(first).back(), "workflowFailed Cancelled");
  EXPECT_EQ(steps(second).back(), "workflowCompleted");
}

}  // namespace
}  // namespace kestrune::commands::workflow
