// A loopback stand-in of the Generative Language API's Veo job for the download benchmark: the
// submit answers an operation name, the poll a finished operation whose sample points back here,
// and the download serves the given file from memory.
//   veo_fake PORT VIDEO_FILE
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: veo_fake PORT VIDEO_FILE\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  std::ifstream in(argv[2], std::ios::binary);
  const std::string video((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  httplib::Server server;
  server.Post(R"(/v1beta/models/.+:predictLongRunning)", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"name":"operations/bench-1"})", "application/json");
  });
  server.Get("/v1beta/operations/bench-1", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"name":"operations/bench-1","done":true,"response":{"generateVideoResponse":)"
                         R"({"generatedSamples":[{"video":{"uri":")" + base + R"(/files/video.mp4"}}]}}})",
                         "application/json");
  });
  server.Get("/files/video.mp4", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(video.size(), "video/mp4",
                                  [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                    sink.write(video.data() + offset, std::min<std::size_t>(length, 1 << 20));
                                    return true;
                                  });
  });
  return server.listen("127.0.0.1", port) ? 0 : 1;
}
