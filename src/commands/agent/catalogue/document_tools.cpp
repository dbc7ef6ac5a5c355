// The document tool's definition as the model is offered it: PDF document data.
#include "commands/agent/catalogue/agent_tool_definitions.h"
#include "tools/schema_builders.h"

namespace kestrune::commands::agent::catalogue {
using namespace detail;

ToolDefinition prepare_document_data_definition() {
  return function_tool(
      "prepare_document_data",
      "Prepare structured data for PDF document generation. Call this BEFORE calling any generate_* MCP tool. "
      "Takes a document type and natural language description, returns clean JSON matching the PDF engine's "
      "schema. Supported types: invoice, contract, share_certificate, dividend_voucher, stock_transfer, "
      "board_resolution, director_consent, director_appointment, director_resignation, written_resolution.",
      {{"description",
        param("string",
              "Natural language description of the document to create. Include all relevant details: names, amounts, "
              "dates, items, etc.")},
       {"document_type",
        param(
            "string",
            "Document type: invoice, contract, share_certificate, dividend_voucher, stock_transfer, board_resolution, "
            "director_consent, director_appointment, director_resignation, written_resolution")}},
      Required{"document_type", "description"});
}

}  // namespace kestrune::commands::agent::catalogue
