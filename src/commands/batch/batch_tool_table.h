#pragma once
// The batch agent tools: many chat requests submitted at once at the batch price, followed,
// collected and listed; cancelling a job asks first. The area's slice of the tool table.

#include "commands/batch/batch_agent_tools.h"
#include "tools/tool_entry.h"

namespace kestrune::commands::batch {

agent::catalogue::ToolDefinition create_batch_job_definition(), check_batch_status_definition(),
    retrieve_batch_results_definition(), cancel_batch_job_definition(), list_batch_jobs_definition();
agent::tools::ToolApprovalText cancel_batch_job_question(const agent::tools::ApprovalArgs& arguments);

namespace tool_slice {
using enum agent::tools::ToolPermission;
using agent::tools::OfferedList;
using agent::tools::bind;
using agent::tools::bind_routed;
namespace run = agent::executor_tools;
}  // namespace tool_slice

inline constexpr agent::tools::ToolEntry kAgentTools[] = {
    {"create_batch_job", "batch", "Create Batch Job", tool_slice::allowed, nullptr, &create_batch_job_definition,
     {tool_slice::OfferedList::agent, 31}, 32, tool_slice::bind<&tool_slice::run::create_batch_job_tool>},
    {"check_batch_status", "batch", "Check Batch Status", tool_slice::allowed, nullptr, &check_batch_status_definition,
     {tool_slice::OfferedList::agent, 32}, 33, tool_slice::bind<&tool_slice::run::check_batch_status_tool>},
    {"retrieve_batch_results", "batch", "Retrieve Batch Results", tool_slice::allowed, nullptr,
     &retrieve_batch_results_definition, {tool_slice::OfferedList::agent, 33}, 34,
     tool_slice::bind<&tool_slice::run::retrieve_batch_results_tool>},
    {"list_batch_jobs", "batch", "List Batch Jobs", tool_slice::allowed, nullptr, &list_batch_jobs_definition,
     {tool_slice::OfferedList::agent, 35}, 35, tool_slice::bind<&tool_slice::run::list_batch_jobs_tool>},
    {"cancel_batch_job", "batch", "Cancel Batch Job", tool_slice::needs_approval, &cancel_batch_job_question,
     &cancel_batch_job_definition, {tool_slice::OfferedList::agent, 34}, 36,
     tool_slice::bind<&tool_slice::run::cancel_batch_job_tool>},
};

}  // namespace kestrune::commands::batch
