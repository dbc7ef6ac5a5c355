#include "commands/document_schemas/document_schemas.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace kestrune::commands::document_schemas {
namespace {

using Field = std::pair<std::string_view, nlohmann::json>;

nlohmann::json typed(std::string_view type) { return {{"type", type}}; }

nlohmann::json object_schema(std::initializer_list<Field> fields) {
  nlohmann::json properties = nlohmann::json::object();
  nlohmann::json required = nlohmann::json::array();
  for (const auto& [name, schema] : fields) {
    properties[std::string(name)] = schema;
    required.push_back(name);
  }
  return {{"type", "object"}, {"properties", properties}, {"required", required}, {"additionalProperties", false}};
}

nlohmann::json list_of(nlohmann::json element) { return {{"type", "array"}, {"items", std::move(element)}}; }

nlohmann::json invoice() {
  const auto item = object_schema({{"description", typed("string")}, {"quantity", typed("number")},
                                   {"unit_price", typed("number")}});
  return object_schema({{"company_name", typed("string")},
                        {"client_name", typed("string")},
                        {"invoice_number", typed("string")},
                        {"invoice_date", typed("string")},
                        {"due_date", typed("string")},
                        {"currency", typed("string")},
                        {"items", list_of(item)},
                        {"tax_rate", typed("number")},
                        {"notes", nullable_string_schema()},
                        {"payment_terms", nullable_string_schema()}});
}

nlohmann::json contract() {
  const auto section = object_schema({{"title", typed("string")}, {"content", typed("string")}});
  return object_schema({{"document_type", typed("string")},
                        {"title", typed("string")},
                        {"date", typed("string")},
                        {"party_a_name", typed("string")},
                        {"party_b_name", typed("string")},
                        {"sections", list_of(section)},
                        {"show_signatures", typed("boolean")},
                        {"signature_a_name", nullable_string_schema()},
                        {"signature_b_name", nullable_string_schema()}});
}

nlohmann::json share_certificate() {
  return object_schema({{"company_name", typed("string")},
                        {"company_number", nullable_string_schema()},
                        {"certificate_number", typed("string")},
                        {"shareholder_name", typed("string")},
                        {"share_class", typed("string")},
                        {"nominal_value", typed("string")},
                        {"currency", typed("string")},
                        {"num_shares", typed("integer")},
                        {"issue_date", typed("string")}});
}

nlohmann::json corporate_record() {
  const auto signatory = object_schema({{"name", typed("string")}, {"role", typed("string")}});
  return object_schema({{"company_name", typed("string")},
                        {"date", typed("string")},
                        {"title", nullable_string_schema()},
                        {"content", typed("string")},
                        {"signatories", list_of(signatory)},
                        {"notes", nullable_string_schema()}});
}

constexpr std::string_view kCorporateTypes[] = {"dividend_voucher",     "stock_transfer",       "board_resolution",
                                                "director_consent",     "director_appointment", "director_resignation",
                                                "written_resolution"};

}  // namespace

nlohmann::json nullable_string_schema() { return {{"anyOf", {typed("string"), typed("null")}}}; }

std::optional<nlohmann::json> document_schema(std::string_view document_type) {
  if (document_type == "invoice") return invoice();
  if (document_type == "contract") return contract();
  if (document_type == "share_certificate") return share_certificate();
  for (const auto name : kCorporateTypes)
    if (document_type == name) return corporate_record();
  return std::nullopt;
}

}  // namespace kestrune::commands::document_schemas
