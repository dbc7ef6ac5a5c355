#pragma once
// prepare_document_data: a free-text description turned into the structured data of a business
// document, ready for a PDF-generating tool.

#include <nlohmann/json.hpp>
#include <string>

#include "tools/tool_call_context.h"

namespace kestrune::commands::agent::executor_tools {

std::string prepare_document_data_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context);

}  // namespace kestrune::commands::agent::executor_tools
