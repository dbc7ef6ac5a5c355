// A loopback Cloudflare API v4 for the deploy benchmark, answering at once: the project exists,
// every file is missing, every batch and the registration are accepted, and the deployment made.
//   pages_fake PORT
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pages_fake PORT\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const std::string projects = "/client/v4/accounts/bench/pages/projects";
  const auto json = [](httplib::Response& response, const std::string& body) {
    response.set_content(body, "application/json");
  };
  httplib::Server server;
  server.Get(projects, [&](const httplib::Request&, httplib::Response& response) {
    json(response, R"({"success":true,"result":[{"name":"site","subdomain":"site"}],"result_info":{"page":1,"total_pages":1}})");
  });
  server.Get(projects + "/site/upload-token", [&](const httplib::Request&, httplib::Response& response) {
    json(response, R"({"success":true,"result":{"jwt":"bench-jwt"}})");
  });
  // Everything asked about is missing: the answer's result is the request's own hash array.
  server.Post("/client/v4/pages/assets/check-missing", [&](const httplib::Request& request, httplib::Response& response) {
    const auto open = request.body.find('[');
    const auto close = request.body.rfind(']');
    json(response, R"({"success":true,"result":)" + request.body.substr(open, close - open + 1) + "}");
  });
  server.Post("/client/v4/pages/assets/upload", [&](const httplib::Request&, httplib::Response& response) {
    json(response, R"({"success":true,"result":null})");
  });
  server.Post("/client/v4/pages/assets/upsert-hashes", [&](const httplib::Request&, httplib::Response& response) {
    json(response, R"({"success":true,"result":true})");
  });
  server.Post(projects + "/site/deployments", [&](const httplib::Request&, httplib::Response& response) {
    json(response, R"({"success":true,"result":{"id":"dep-1","url":"https://dep-1.site.pages.dev","environment":"production"}})");
  });
  server.Get("/ready", [](const httplib::Request&, httplib::Response& response) { response.set_content("ok", "text/plain"); });
  return server.listen("127.0.0.1", port) ? 0 : 1;
}
