// A loopback stand-in of xAI's video edits for the benchmark: the submit reads the whole body and
// answers a job id, the poll answers the finished address, the download a small file.
//   video_edits_fake PORT
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: video_edits_fake PORT\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  httplib::Server server;
  server.set_payload_max_length(std::size_t{1} << 30);
  server.Post("/v1/videos/edits", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content("{\"request_id\":\"job-1\",\"bytes\":" + std::to_string(request.body.size()) + "}",
                         "application/json");
  });
  server.Get("/v1/videos/job-1", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content("{\"status\":\"done\",\"video\":{\"url\":\"" + base + "/out.mp4\"}}", "application/json");
  });
  server.Get("/out.mp4", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(64 * 1024, 'v'), "video/mp4");
  });
  return server.listen("127.0.0.1", port) ? 0 : 1;
}
