#include "net/http_types.h"

#include "net/header_rules.h"

namespace kestrune::net {

std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (same_header_name(header.name, name)) return std::string_view(header.value);
  }
  return std::nullopt;
}

Request json_request(std::string method, std::string url, std::string json_text) {
  Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = std::move(json_text);
  return request;
}

}  // namespace kestrune::net
