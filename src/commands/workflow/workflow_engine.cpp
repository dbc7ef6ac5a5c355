/*
 * Runs a workflow level by level. The nodes are put in topological order and grouped by depth;
 * each level's nodes then run as parallel tasks, and the next level starts once all of them have
 * ended. Results meet in one output table that only the run's own thread touches: it decides from
 * it which nodes run and builds their inputs before a task starts, and stores the results
 * afterwards. A failed node does not end the run by itself; its null output steers the edges that
 * follow.
 */
#include "commands/workflow/workflow_engine.h"

#include <algorithm>
#include <future>
#include <string_view>
#include <unordered_set>

#include "base/logger.h"
#include "commands/workflow/workflow_events.h"
#include "commands/workflow/workflow_nodes.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::workflow {

using nlohmann::json;

namespace {

auto& log() {
  static auto logger = base::logger_for("kestrune_lib::commands::workflow");
  return logger;
}

constexpr std::string_view kLoop = "loop";

// Null stands for failure, so a node that ran well but returned null counts as failed too, as does
// one that was skipped or has not run.
bool succeeded(const OutputTable& outputs, const std::string& id) {
  auto found = outputs.find(id);
  return found != outputs.end() && !found->second.is_null();
}

// Says which edge or id made the order fall short, for the log.
void log_order_fault(const WorkflowDefinition& workflow) {
  // Checks go from repeated ids to unknown ends of edges, and only the first fault is logged; a
  // cycle is what remains when both are ruled out.
  std::unordered_set<std::string_view> ids;
  for (const auto& node : workflow.nodes) {
    if (!ids.insert(node.id).second) {
      log()->warn("Workflow {} repeats the node id {}", workflow.id, node.id);
      return;
    }
  }
  for (const auto& edge : workflow.edges) {
    if (edge.trigger == kLoop) continue;
    if (!ids.contains(edge.source) || !ids.contains(edge.target)) {
      log()->warn("Workflow {} has the edge {} from {} to {}, which is not a node", workflow.id, edge.id,
                  edge.source, ids.contains(edge.source) ? edge.target : edge.source);
      return;
    }
  }
  log()->warn("Workflow {} has a cycle over edges that are not loop edges", workflow.id);
}

}  // namespace

// Kahn's algorithm with a stack: a node is ready once all its non-loop sources are placed. An
// empty workflow gives an empty order, not an error. The views point into workflow's strings, and
// only the result holds copies.
std::expected<std::vector<std::string>, std::string> topological_order(const WorkflowDefinition& workflow) {
  // Ids interned once; every count and list below is indexed by them.
  std::unordered_map<std::string_view, std::uint32_t> index;
  index.reserve(workflow.nodes.size() * 2 + 16);
  std::vector<std::string_view> names;
  std::vector<std::uint32_t> in_degree;
  std::vector<bool> counted;  // has an in-degree entry (nodes and edge targets; not bare sources)
  auto intern = [&](std::string_view id) {
    auto [it, added] = index.try_emplace(id, static_cast<std::uint32_t>(names.size()));
    if (added) {
      names.push_back(id);
      in_degree.push_back(0);
      counted.push_back(false);
    }
    return it->second;
  };
  for (const auto& node : workflow.nodes) counted[intern(node.id)] = true;

  std::vector<std::pair<std::uint32_t, std::uint32_t>> links;  // (source, target) in file order
  links.reserve(workflow.edges.size());
  for (const auto& edge : workflow.edges) {
    if (edge.trigger == kLoop) continue;
    const auto target = intern(edge.target);
    counted[target] = true;
    // Two edges between the same nodes count twice here and appear twice in links, so the count
    // still falls to 0.
    ++in_degree[target];
    links.emplace_back(intern(edge.source), target);
  }
  // Successor lists in one block, each in file order.
  std::vector<std::uint32_t> first(names.size() + 1, 0);
  // Counts per source are stored one place up, then summed into start offsets. Links (0,1), (0,2),
  // (1,2) over three ids give 0,2,1,0 and then 0,2,3,3, so node 0 owns successors 0 to 1 and node
  // 1 owns successor 2.
  for (auto [source, target] : links) ++first[source + 1];
  for (std::size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
  std::vector<std::uint32_t> successors(links.size());
  {
    // A moving copy of the offsets; first itself must stay intact for the walk below.
    std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
    for (auto [source, target] : links) successors[fill[source]++] = target;
  }

  std::vector<std::uint32_t> stack;
  // An id seen only as a source is never started, so its targets keep a count above 0 and the
  // order falls short.
  for (std::uint32_t i = 0; i < names.size(); ++i)
    if (counted[i] && in_degree[i] == 0) stack.push_back(i);
  // Sorted upwards but taken from the back: of the roots "a" and "b", "b" comes first. This makes
  // the order the same on each run.
  std::ranges::sort(stack, [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });

  std::vector<std::string> order;
  order.reserve(workflow.nodes.size());
  while (!stack.empty()) {
    const auto id = stack.back();
    stack.pop_back();
    order.emplace_back(names[id]);
    for (auto k = first[id]; k < first[id + 1]; ++k) {
      const auto next = successors[k];
      if (--in_degree[next] == 0) stack.push_back(next);
    }
  }
  // A cycle or a repeated id can leave the order too short, and an edge to an unknown target can
  // make it too long; all get this one message.
  if (order.size() != workflow.nodes.size()) return std::unexpected(std::string("Cycle detected in workflow"));
  return order;
}

// A node's level is one more than its deepest source. With edges A to B, B to C and A to C, the
// levels are 0, 1 and 2. One pass is enough because the order lists sources before their targets.
std::vector<std::vector<std::string>> compute_levels(const WorkflowDefinition& workflow,
                                                     const std::vector<std::string>& order) {
  std::unordered_map<std::string_view, std::size_t> position;
  position.reserve(order.size() * 2 + 16);
  for (std::size_t i = 0; i < order.size(); ++i) position.try_emplace(order[i], i);
  // Each node's non-loop sources, as positions in the order.
  std::vector<std::vector<std::size_t>> sources(order.size());
  for (const auto& edge : workflow.edges) {
    if (edge.trigger == kLoop) continue;
    auto target = position.find(edge.target);
    auto source = position.find(edge.source);
    if (target == position.end()) continue;
    // SIZE_MAX marks a source that is not in the order; it counts as level 0, so the target still
    // lands on level 1 or deeper.
    sources[target->second].push_back(source == position.end() ? SIZE_MAX : source->second);
  }
  std::vector<std::size_t> level(order.size(), 0);
  std::size_t deepest = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (sources[i].empty()) continue;
    std::size_t above = 0;
    for (auto s : sources[i]) above = std::max(above, s == SIZE_MAX ? 0 : level[s]);
    level[i] = above + 1;
    deepest = std::max(deepest, level[i]);
  }
  // An empty order gives one empty level.
  std::vector<std::vector<std::string>> levels(order.empty() ? 1 : deepest + 1);
  for (std::size_t i = 0; i < order.size(); ++i) levels[level[i]].push_back(order[i]);
  return levels;
}

// Every incoming edge must agree. Edges with other triggers, loop included, set no condition, and
// a node without incoming edges runs. After a skipped source, onSuccess blocks and onError lets
// through.
bool should_execute_node(const std::string& node_id, const std::vector<WorkflowEdge>& edges,
                         const OutputTable& outputs) {
  for (const auto& edge : edges) {
    if (edge.target != node_id) continue;
    if (edge.trigger == "onSuccess" && !succeeded(outputs, edge.source)) return false;
    if (edge.trigger == "onError" && succeeded(outputs, edge.source)) return false;
  }
  return true;
}

// The shape depends on the number of edges, loop edges included: none gives null, one gives the
// source's bare output, more give an object keyed by source port. Ports "text" and "code" yield
// {"code": ..., "text": ...}; if two edges share a port name, the later one's value stays.
json gather_node_input(const std::string& node_id, const std::vector<WorkflowEdge>& edges,
                       const OutputTable& outputs) {
  std::vector<const WorkflowEdge*> incoming;
  for (const auto& edge : edges)
    if (edge.target == node_id) incoming.push_back(&edge);
  auto output_of = [&](const WorkflowEdge& edge) {
    auto found = outputs.find(edge.source);
    return found == outputs.end() ? json() : found->second;
  };
  if (incoming.empty()) return json();
  if (incoming.size() == 1) return output_of(*incoming.front());
  json merged = json::object();
  for (const auto* edge : incoming) merged[edge->source_port] = output_of(*edge);
  return merged;
}

// Events go out from the task itself, so a node is reported as soon as it ends and not when its
// level is collected.
NodeOutcome run_node_task(const WorkflowNode& node, const json& input, const std::string& run_id,
                          const std::shared_ptr<shell::AppHandle>& app, WorkflowRunState& runs,
                          const ProfileMap& profiles) {
  auto result = execute_workflow_node(input, app, runs, node, profiles, run_id);
  if (result)
    emit_workflow_event(app, node_completed_event(run_id, node.id, *result));
  else
    emit_workflow_event(app, node_failed_event(run_id, node.id, result.error()));
  return {node.id, std::move(result)};
}

void run_workflow(std::shared_ptr<shell::AppHandle> app, std::shared_ptr<WorkflowRunState> runs,
                  WorkflowDefinition workflow, std::string run_id, json input, ProfileMap profiles,
                  CancelFlag cancel) {
  // Each return below goes through here: the closing event is sent first, then the run's flag and
  // reviews are removed.
  auto end = [&](const WorkflowEvent& event) {
    emit_workflow_event(app, event);
    unregister_run(*runs, run_id);
  };
  auto order = topological_order(workflow);
  if (!order) {
    log_order_fault(workflow);
    return end(workflow_failed_event(run_id, order.error()));
  }
  const auto levels = compute_levels(workflow, *order);
  // One read-only map shared by all tasks, which spares a copy per node.
  const auto shared_profiles = std::make_shared<const ProfileMap>(std::move(profiles));

  OutputTable outputs;
  // Input nodes never run as tasks; their output is set beforehand. A null input therefore makes
  // them count as failed for onSuccess edges.
  for (const auto& node : workflow.nodes)
    if (node.type == "input") outputs[node.id] = input;

  for (const auto& level : levels) {
    if (cancel->load()) return end(workflow_failed_event(run_id, kCancelled));
    std::vector<std::future<NodeOutcome>> tasks;
    for (const auto& id : level) {
      auto node = std::ranges::find(workflow.nodes, id, &WorkflowNode::id);
      if (node == workflow.nodes.end() || node->type == "input") continue;
      if (!should_execute_node(id, workflow.edges, outputs)) continue;
      // Sources on lower levels are finished by now, and each task gets its own copy of the input,
      // so the table needs no lock.
      json node_input = gather_node_input(id, workflow.edges, outputs);
      emit_workflow_event(app, node_started_event(run_id, id));
      for (const auto& edge : workflow.edges)
        if (edge.target == id) emit_workflow_event(app, edge_activated_event(run_id, edge.id));
      tasks.push_back(runtime::spawn_with_result(
          [node = *node, node_input = std::move(node_input), run_id, app, runs, shared_profiles] {
            return run_node_task(node, node_input, run_id, app, *runs, *shared_profiles);
          }));
    }
    bool stopped_by_cancel = false;
    // Waits for the whole level, even after a cancel is seen, so no task of this run is left going
    // when the run is closed.
    for (auto& task : tasks) {
      try {
        auto outcome = task.get();
        // The flag is checked as well as the error text, so a node that fails with that text in a
        // run not cancelled is an ordinary failure.
        if (!outcome.result && outcome.result.error() == kCancelled && cancel->load()) stopped_by_cancel = true;
        outputs[outcome.node_id] = outcome.result ? std::move(*outcome.result) : json();
      } catch (const std::exception& e) {
        // get() rethrows what the task threw. The node is left without an entry, which reads the
        // same as null further on.
        log()->error("Workflow task panic: {}", e.what());
      }
    }
    // A cancel that closed this level's reviews ends the run here, whatever level this is.
    if (stopped_by_cancel) return end(workflow_failed_event(run_id, kCancelled));
  }
  // Reached even when nodes have failed; their own failure events tell of that.
  end(workflow_completed_event(run_id));
}

}  // namespace kestrune::commands::workflow
