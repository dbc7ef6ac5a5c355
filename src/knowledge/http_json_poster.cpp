#include "knowledge/json_poster.h"
#include "net/http_client.h"

namespace kestrune::knowledge {

JsonPoster http_json_poster() {
  // The extraction sets no time-out of its own.
  net::ClientOptions options;
  options.timeout = std::chrono::milliseconds(0);
  net::HttpClient client(options);
  return [client](const std::string& url, const HttpHeaders& headers,
                  const std::string& json_body) -> std::expected<HttpReply, std::string> {
    net::Request request = net::json_request("POST", url, json_body);
    for (const auto& [name, value] : headers) request.headers.push_back({name, value});
    auto response = client.open(std::move(request));
    if (!response) return std::unexpected(response.error().message);
    auto body = response->read_all();
    if (!body) return HttpReply{response->status(), std::string(), body.error().message};
    return HttpReply{response->status(), std::move(*body)};
  };
}

}  // namespace kestrune::knowledge
