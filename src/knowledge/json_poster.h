#pragma once
// The one HTTP exchange the knowledge extraction needs: POST a JSON body, get the status and the
// body back. Kept behind a function so tests can aim it at a loopback fake and the production
// form can move onto the shared HTTP client without touching the extraction.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrune::knowledge {

struct HttpReply {
  int status = 0;
  std::string body;
  // Why the body could not be read (cut short after the status); `body` is then empty.
  std::optional<std::string> unread = std::nullopt;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Answers the reply (any status), or the transport error's text when no response arrived.
using JsonPoster =
    std::function<std::expected<HttpReply, std::string>(const std::string& url, const HttpHeaders& headers,
                                                        const std::string& json_body)>;

// The program's HTTP client, with no time-out and no retry.
JsonPoster http_json_poster();

// "401 Unauthorized": the code and its standard reason phrase.
std::string status_with_reason(int status);

}  // namespace kestrune::knowledge
