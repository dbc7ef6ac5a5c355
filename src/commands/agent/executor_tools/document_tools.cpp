#include "commands/agent/executor_tools/document_tools.h"

#include "tools/tool_arguments.h"
#include "commands/document_schemas/document_extraction.h"

namespace kestrune::commands::agent::executor_tools {

std::string prepare_document_data_tool(const nlohmann::json& arguments, const tools::ExecutorContext& context) {
  const auto type = tools::args::text(arguments, "document_type", "invoice");
  const auto description = tools::args::text(arguments, "description");
  auto data = document_schemas::extract_document_data(context.xai_api_key, context.xai_base_url, type, description);
  if (!data) return "Error preparing document data: " + data.error();
  try {
    return data->dump(2);
  } catch (const nlohmann::json::exception&) {
    return {};
  }
}

}  // namespace kestrune::commands::agent::executor_tools
