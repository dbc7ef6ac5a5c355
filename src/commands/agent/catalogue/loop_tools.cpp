// The definitions of the three tools the agent loop runs itself (sub-agents, research, approval
// of elevated commands), as the model is offered them.
#include "commands/agent/catalogue/agent_tool_definitions.h"
#include "tools/schema_builders.h"

namespace kestrune::commands::agent::catalogue {
using namespace detail;

ToolDefinition spawn_sub_agent_definition() {
  return function_tool(
      "spawn_sub_agent",
      "Spawn a Grok sub-agent to handle a focused sub-task. Profiles:\n- \"code\" (default): fast non-reasoning, "
      "reads files/dirs/code — codebase exploration.\n- \"research\": fast non-reasoning + web_search — internet "
      "research, docs, best practices.\n- \"coder\": reasoning-enabled, deep code analysis — complex architecture, "
      "refactoring, edge cases.\n- \"verifier\": fast non-reasoning, critical review — bug hunting, validation, "
      "consistency checks.\nReports saved to .kestrune/reports/. Summary returned inline; use read_file on report "
      "path for full details. Max 6 per session.",
      {{"context_files",
        array("File paths to pre-load into sub-agent context (optional, max 5 files). The sub-agent can also read "
              "additional files via tools.",
              items_of("string"))},
       {"max_tokens",
        param("integer",
              "Maximum output tokens for the report (default 800, max 4000). Use higher for detailed analysis.")},
       {"mission",
        param("string",
              "Clear, self-contained instruction for the sub-agent. Include what to investigate, what to look for, and "
              "what format the report should take. 100-400 words.")},
       {"profile", param("string",
                         "\"code\" (default): fast codebase exploration. \"research\": adds web_search. \"coder\": "
                         "reasoning-enabled deep code analysis. \"verifier\": fast critical review and bug hunting.",
                         {"code", "research", "coder", "verifier"})},
       {"working_directory",
        param(
            "string",
            "Absolute path to the project root the sub-agent should work in. Defaults to the session sandbox path. Set "
            "this when analyzing a project outside the main sandbox directory.")}},
      Required{"mission"});
}

ToolDefinition start_research_definition() {
  return function_tool(
      "start_research",
      "Run deep autonomous web research on a topic. Searches multiple sources, cross-references findings, and "
      "produces a comprehensive markdown report with citations. Use for questions requiring thorough analysis, "
      "current information from multiple sources, or comparative research. Returns the report content and a saved "
      "report ID. Depth: quick (4 steps), standard (10), deep (20).",
      {{"depth", param("string", "Research depth. quick=4 steps, standard=10, deep=20. Default: standard",
                       {"quick", "standard", "deep"})},
       {"goal",
        param(
            "string",
            "Optional focus or angle for the research (e.g. 'compare pricing models', 'evaluate for ARM deployment')")},
       {"query", param("string", "The research question or topic to investigate")}},
      Required{"query"});
}

ToolDefinition request_pseudo_definition() {
  return function_tool(
      "request_pseudo",
      "Request user approval for a batch of elevated shell commands. Use when you need to run multiple dangerous "
      "or system-modifying commands together (e.g. rm -rf node_modules && npm install, or database migrations). "
      "The user will see all commands and can approve/deny the batch. Each command runs sequentially if approved.",
      {{"commands", array("List of shell commands to execute in order", items_of("string"))},
       {"descriptions", array("Human-readable description for each command (same order)", items_of("string"))}},
      Required{"commands", "descriptions"});
}

}  // namespace kestrune::commands::agent::catalogue
