// A loopback stand-in for the collections benchmarks: xAI's file store and add-to-collection,
// and the ingestion service's "/ingest" streaming a few progress records. Bodies are read whole
// and dropped.
//   collections_fake PORT
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: collections_fake PORT\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  httplib::Server server;
  server.set_payload_max_length(1ULL << 31);
  server.set_tcp_nodelay(true);  // headers and body of an answer leave at once
  server.Post("/v1/files", [](const httplib::Request& request, httplib::Response& response) {
    std::size_t bytes = 0;
    for (const auto& [name, file] : request.files)
      if (name == "file") bytes = file.content.size();
    response.set_content(R"({"id":"file-1","bytes":)" + std::to_string(bytes) + "}", "application/json");
  });
  server.Post(R"(/v1/collections/([^/]+)/documents/([^/]+))",
              [](const httplib::Request&, httplib::Response& response) { response.set_content("{}", "application/json"); });
  server.Post("/ingest", [](const httplib::Request& request, httplib::Response& response) {
    const std::string size = std::to_string(request.body.size());
    response.set_content("data: {\"type\":\"start\",\"total\":1000}\n\n"
                         "data: {\"type\":\"progress\",\"index\":500,\"total\":1000,\"uploaded\":500,\"rate\":900.5}\n\n"
                         "data: {\"type\":\"done\",\"total\":1000,\"uploaded\":1000,\"errors\":0,\"skipped\":0,"
                         "\"message\":\"" + size + " bytes\"}\n\n",
                         "text/event-stream");
  });
  return server.listen("127.0.0.1", port) ? 0 : 1;
}
