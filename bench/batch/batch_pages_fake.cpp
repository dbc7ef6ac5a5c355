// A loopback stand-in of xAI's batch results for the batch benchmark: 100 pages of 100 finished
// chat completions, each page naming the next one's token, all built in memory at start.
//   batch_pages_fake PORT [PAGE_JSON_OUT]   (the second argument also writes the whole batch as one
//   BatchResultsPage file, the export benchmark's input)
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kPages = 100;
constexpr int kRows = 100;

std::string completion(int n) {
  const std::string id = std::to_string(n);
  return R"({"id":"chatcmpl-)" + id + R"(","object":"chat.completion","model":"grok-4-1-fast-non-reasoning",)"
         R"("choices":[{"index":0,"message":{"role":"assistant","content":"Answer number )" + id +
         R"(: the lighthouse keeper logged the storm at dawn and the ships came home."},"finish_reason":"stop"}],)"
         R"("usage":{"prompt_tokens":42,"completion_tokens":17,"total_tokens":59}})";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return std::fprintf(stderr, "usage: batch_pages_fake PORT [PAGE_JSON_OUT]\n"), 2;
  std::vector<std::string> pages;
  std::string whole = R"({"succeeded":[)";
  for (int p = 0; p < kPages; ++p) {
    std::string page = R"({"succeeded":[)";
    for (int r = 0; r < kRows; ++r) {
      const int n = p * kRows + r + 1;
      if (r) page += ',';
      page += R"({"batch_request_id":"req-)" + std::to_string(n) + R"(","response":)" + completion(n) + "}";
      if (n > 1) whole += ',';
      whole += R"({"batchRequestId":"req-)" + std::to_string(n) + R"(","response":)" + completion(n) +
               R"(,"error":null,"status":"succeeded"})";
    }
    page += R"(],"failed":[])";
    if (p + 1 < kPages) page += R"(,"pagination_token":"p)" + std::to_string(p + 1) + "\"";
    page += "}";
    pages.push_back(std::move(page));
  }
  whole += R"(],"failed":[],"paginationToken":null})";
  if (argc > 2) std::ofstream(argv[2], std::ios::binary) << whole;

  httplib::Server server;
  // Headers and body go out in two writes; without this the second waits for a delayed ACK.
  server.set_tcp_nodelay(true);
  server.Get("/v1/batches/bench/results", [&](const httplib::Request& request, httplib::Response& response) {
    std::size_t page = 0;
    if (request.has_param("pagination_token")) page = std::stoul(request.get_param_value("pagination_token").substr(1));
    if (page >= pages.size()) {
      response.status = 404;
      return;
    }
    response.set_content(pages[page], "application/json");
  });
  server.listen("127.0.0.1", std::atoi(argv[1]));
  return 0;
}
