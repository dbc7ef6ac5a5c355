#include "db/query.h"

#include "db/value_json.h"

namespace kestrune::db {

std::expected<std::vector<nlohmann::json>, std::string> db_query(surreal::Client& client, std::string_view statement) {
  return db_query_bound(client, statement, {});
}

std::expected<std::vector<nlohmann::json>, std::string> db_query_bound(surreal::Client& client,
                                                                       std::string_view statement, Bindings bindings) {
  surreal::Object variables;
  for (auto& [name, value] : bindings) variables.insert_or_assign(std::move(name), json_to_surreal_value(value));
  return db_query_variables(client, statement, std::move(variables));
}

std::expected<std::vector<nlohmann::json>, std::string> db_query_variables(surreal::Client& client,
                                                                           std::string_view statement,
                                                                           surreal::Object variables) {
  auto response = client.query(statement, std::move(variables));
  if (!response) return std::unexpected(response.error().message);
  std::vector<nlohmann::json> rows;
  if (response->empty()) return rows;
  const surreal::StatementResult& first = response->front();
  if (!first.ok) return std::unexpected("Take error: " + first.error);
  if (const auto* items = first.result.get_if<surreal::Array>()) {
    rows.reserve(items->size());
    for (const auto& item : *items) rows.push_back(surreal_value_to_json(item));
  } else {
    rows.push_back(surreal_value_to_json(first.result));
  }
  return rows;
}

}  // namespace kestrune::db
