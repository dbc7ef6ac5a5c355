#pragma once
// Requests on the shared cloud connection. Several users (a project sync, file transfers) work
// on one connection in different databases, so every request selects its own namespace and
// database in its first statement; another user's selection can never redirect it.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/surreal/client.h"

namespace kestrune::commands::cloud {

inline constexpr std::string_view kCloudNamespace = "kestrune";

// How long one request on the cloud connection may wait for its answer. A project sync holds
// the local store's lock across its cloud requests, so a cloud that stops answering must not
// hold every other user of the store for ever; the longest requests carry a whole transferred
// file or a batch of a hundred functions with their embeddings.
inline constexpr std::chrono::milliseconds kCloudRequestTimeout = std::chrono::minutes(5);

struct CloudRequestError {
  bool selection = false;  // the namespace or database could not be selected
  std::string message;
};
using CloudAnswer = std::expected<db::surreal::QueryResponse, CloudRequestError>;

// The answers of `statements` (without the selection's own), or why the request failed (no
// answer within `timeout` included). The database name is placed in the statement as a quoted
// identifier; callers pass only names made of letters, digits, '_' and '-'.
CloudAnswer cloud_request(db::surreal::Client& client, std::string_view database, std::string_view statements,
                          db::surreal::Object variables = {},
                          std::chrono::milliseconds timeout = kCloudRequestTimeout);

// The rows of the first answer converted to plain JSON; the request's error text, or
// "Take error: {}" when the first statement failed.
std::expected<std::vector<nlohmann::json>, std::string> first_rows(const CloudAnswer& answer);

// The first failed answer's error, if any.
std::optional<std::string> first_failure(const db::surreal::QueryResponse& response);

}  // namespace kestrune::commands::cloud
