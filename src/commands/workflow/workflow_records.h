#pragma once
// The node-graph workflow the page draws: its document (nodes with ports and free-form settings,
// edges with triggers), the agent profiles its agent steps name, and their list forms.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/records.h"

namespace kestrune::commands::workflow {

struct PortDef {
  std::string id;
  std::string label;
  std::string type;
  std::string side;
};
inline auto describe(records::For<PortDef> r) {
  return r.record("PortDef", r.required("id", &PortDef::id), r.required("label", &PortDef::label),
                  r.required("type", &PortDef::type), r.required("side", &PortDef::side));
}

struct WorkflowNode {
  std::string id;
  std::string type;
  std::string label;
  double x = 0;
  double y = 0;
  // Any JSON value, written with every object's keys in ascending order.
  nlohmann::json config;
  std::vector<PortDef> inputs;
  std::vector<PortDef> outputs;
  std::optional<std::string> comment;
};
inline auto describe(records::For<WorkflowNode> r) {
  return r.record("WorkflowNode", r.required("id", &WorkflowNode::id), r.required("type", &WorkflowNode::type),
                  r.required("label", &WorkflowNode::label), r.required("x", &WorkflowNode::x),
                  r.required("y", &WorkflowNode::y), r.required("config", &WorkflowNode::config),
                  r.required("inputs", &WorkflowNode::inputs), r.required("outputs", &WorkflowNode::outputs),
                  r.omitted("comment", &WorkflowNode::comment));
}

struct WorkflowEdge {
  std::string id;
  std::string source;
  std::string source_port;
  std::string target;
  std::string target_port;
  std::string trigger;
  std::optional<std::string> condition;
  std::optional<std::string> label;
};
inline auto describe(records::For<WorkflowEdge> r) {
  return r.record("WorkflowEdge", r.required("id", &WorkflowEdge::id), r.required("source", &WorkflowEdge::source),
                  r.required("sourcePort", &WorkflowEdge::source_port), r.required("target", &WorkflowEdge::target),
                  r.required("targetPort", &WorkflowEdge::target_port),
                  r.required("trigger", &WorkflowEdge::trigger), r.omitted("condition", &WorkflowEdge::condition),
                  r.omitted("label", &WorkflowEdge::label));
}

struct WorkflowDefinition {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::vector<WorkflowNode> nodes;
  std::vector<WorkflowEdge> edges;
  std::uint64_t created = 0;
  std::uint64_t modified = 0;
};
inline auto describe(records::For<WorkflowDefinition> r) {
  return r.record("WorkflowDefinition", r.required("id", &WorkflowDefinition::id),
                  r.required("name", &WorkflowDefinition::name),
                  r.defaulted("description", &WorkflowDefinition::description),
                  r.required("nodes", &WorkflowDefinition::nodes), r.required("edges", &WorkflowDefinition::edges),
                  r.required("created", &WorkflowDefinition::created),
                  r.required("modified", &WorkflowDefinition::modified));
}

// The model settings an agent step names, as its profile file holds them: absent values leave
// their keys out. Its errors name it "AgentProfile", as the saved profiles' record is named too.
struct WorkflowAgentProfile {
  std::string id;
  std::string name;
  std::string provider;
  std::string model;
  std::optional<std::string> system_prompt;
  std::optional<double> temperature;
  std::optional<std::uint32_t> max_tokens;
  std::optional<std::uint32_t> max_turns;
  std::optional<std::vector<std::string>> tools;
};
inline auto describe(records::For<WorkflowAgentProfile> r) {
  return r.record("AgentProfile", r.required("id", &WorkflowAgentProfile::id),
                  r.required("name", &WorkflowAgentProfile::name),
                  r.required("provider", &WorkflowAgentProfile::provider),
                  r.required("model", &WorkflowAgentProfile::model),
                  r.omitted("systemPrompt", &WorkflowAgentProfile::system_prompt),
                  r.omitted("temperature", &WorkflowAgentProfile::temperature),
                  r.omitted("maxTokens", &WorkflowAgentProfile::max_tokens),
                  r.omitted("maxTurns", &WorkflowAgentProfile::max_turns),
                  r.omitted("tools", &WorkflowAgentProfile::tools));
}

// The same profile in the list answer, where every key is written (absent values as null).
struct ListedAgentProfile {
  std::string id;
  std::string name;
  std::string provider;
  std::string model;
  std::optional<std::string> system_prompt;
  std::optional<double> temperature;
  std::optional<std::uint32_t> max_tokens;
  std::optional<std::uint32_t> max_turns;
  std::optional<std::vector<std::string>> tools;
};
inline auto describe(records::For<ListedAgentProfile> r) {
  return r.record("ListedAgentProfile", r.required("id", &ListedAgentProfile::id),
                  r.required("name", &ListedAgentProfile::name),
                  r.required("provider", &ListedAgentProfile::provider),
                  r.required("model", &ListedAgentProfile::model),
                  r.defaulted("systemPrompt", &ListedAgentProfile::system_prompt),
                  r.defaulted("temperature", &ListedAgentProfile::temperature),
                  r.defaulted("maxTokens", &ListedAgentProfile::max_tokens),
                  r.defaulted("maxTurns", &ListedAgentProfile::max_turns),
                  r.defaulted("tools", &ListedAgentProfile::tools));
}

struct WorkflowSummary {
  std::string id;
  std::string name;
  std::uint64_t node_count = 0;
  std::uint64_t edge_count = 0;
  std::uint64_t modified = 0;
};
inline auto describe(records::For<WorkflowSummary> r) {
  return r.record("WorkflowSummary", r.required("id", &WorkflowSummary::id),
                  r.required("name", &WorkflowSummary::name), r.required("nodeCount", &WorkflowSummary::node_count),
                  r.required("edgeCount", &WorkflowSummary::edge_count),
                  r.required("modified", &WorkflowSummary::modified));
}

// The profiles a run's agent steps name, keyed by the id the step used.
using ProfileMap = std::unordered_map<std::string, WorkflowAgentProfile>;

}  // namespace kestrune::commands::workflow
