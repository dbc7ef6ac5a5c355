#include "commands/cloud/cloud_requests.h"

#include "db/value_json.h"

namespace kestrune::commands::cloud {

CloudAnswer cloud_request(db::surreal::Client& client, std::string_view database, std::string_view statements,
                          db::surreal::Object variables, std::chrono::milliseconds timeout) {
  std::string text = "USE NS ";
  text.append(kCloudNamespace);
  text.append(" DB `");
  text.append(database);
  text.append("`;\n");
  text.append(statements);
  auto response = client.query(text, std::move(variables), {timeout});
  if (!response) return std::unexpected(CloudRequestError{false, response.error().message});
  db::surreal::QueryResponse answers = std::move(*response);
  if (!answers.empty()) {
    if (!answers.front().ok) return std::unexpected(CloudRequestError{true, answers.front().error});
    answers.erase(answers.begin());
  }
  return answers;
}

std::expected<std::vector<nlohmann::json>, std::string> first_rows(const CloudAnswer& response) {
  if (!response) return std::unexpected(response.error().message);
  std::vector<nlohmann::json> rows;
  if (response->empty()) return rows;
  const auto& first = response->front();
  if (!first.ok) return std::unexpected("Take error: " + first.error);
  if (const auto* items = first.result.get_if<db::surreal::Array>()) {
    for (const auto& item : *items) rows.push_back(db::surreal_value_to_json(item));
  } else if (!first.result.is<db::surreal::None>()) {
    rows.push_back(db::surreal_value_to_json(first.result));
  }
  return rows;
}

std::optional<std::string> first_failure(const db::surreal::QueryResponse& response) {
  for (const auto& answer : response) {
    if (!answer.ok) return answer.error;
  }
  return std::nullopt;
}

}  // namespace kestrune::commands::cloud
