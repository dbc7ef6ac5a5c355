// A loopback stand-in for the research benchmark: xAI chat completions answering each research
// role at once (a plan, one web search then done, a summary, one section then done) and Brave's
// web search. With a folder, every request is also kept there (NN.method, NN.path, NN.body) so
// that the reference can send the very same requests. GET /bench/connections answers how many
// connections carried those requests since it was last asked.
//   pipeline_fake PORT [RECORD_DIR]
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <string>

namespace {

using nlohmann::json;

json calls(const std::string& name, const json& arguments) {
  return {{"role", "assistant"},
          {"content", nullptr},
          {"tool_calls", {{{"id", "t0"}, {"type", "function"}, {"function", {{"name", name}, {"arguments", arguments.dump()}}}}}}};
}

json text(const std::string& content) { return {{"role", "assistant"}, {"content", content}}; }

json answer_for(const json& body) {
  const std::string system = body["messages"][0].value("content", "");
  bool used_tools = false;
  for (const auto& message : body["messages"]) used_tools = used_tools || message.value("role", "") == "tool";
  json message;
  if (system.starts_with("You are a research planning agent")) {
    message = text("1. Which lenses do lighthouses use?\nPLAN COMPLETE");
  } else if (system.starts_with("You are a research search agent")) {
    message = used_tools ? text("Research complete") : calls("deep_search", {{"query", "lighthouse lenses"}});
  } else if (system.starts_with("You are a research synthesis agent")) {
    message = text("## Key Facts\nFresnel lenses focus the light.");
  } else {
    message = used_tools ? text("Done.")
                         : calls("write_section", {{"heading", "# Lighthouse Lenses"}, {"content", "Fresnel lenses."}});
  }
  return {{"choices", {{{"message", message}}}}, {"usage", {{"prompt_tokens", 900}, {"completion_tokens", 60}}}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pipeline_fake PORT [RECORD_DIR]\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const std::string record = argc > 2 ? argv[2] : "";
  std::mutex mutex;
  int next = 0;
  // Each connection comes from its own client port.
  std::set<int> ports;
  auto keep = [&](const httplib::Request& request) {
    std::lock_guard lock(mutex);
    ports.insert(request.remote_port);
    if (record.empty()) return;
    char name[32];
    std::snprintf(name, sizeof name, "%02d", next++);
    const std::string base = record + "/" + name;
    std::ofstream(base + ".method") << request.method;
    std::ofstream(base + ".path") << request.target;
    std::ofstream(base + ".body", std::ios::binary) << request.body;
  };
  std::string results = R"({"type":"search","web":{"results":[)";
  for (int i = 1; i <= 5; ++i) {
    if (i > 1) results += ',';
    results += R"({"title":"Lighthouse )" + std::to_string(i) + R"(","url":"https://example.com/lights/)" +
               std::to_string(i) + R"(","description":"How the lights of the coast are focused.",)"
               R"("extra_snippets":["Fresnel lenses since 1823."]})";
  }
  results += "]}}";
  httplib::Server server;
  // Replies go out in two writes; without this a reused connection waits on delayed ACKs.
  server.set_tcp_nodelay(true);
  // The library closes a kept connection after 5 requests unless told otherwise; a client that
  // reuses its connection would be made to open another.
  server.set_keep_alive_max_count(1000);
  server.Post("/v1/chat/completions", [&](const httplib::Request& request, httplib::Response& response) {
    keep(request);
    const json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded()) {
      response.status = 400;
      return;
    }
    response.set_content(answer_for(body).dump(), "application/json");
  });
  server.Get("/res/v1/web/search", [&](const httplib::Request& request, httplib::Response& response) {
    keep(request);
    response.set_content(results, "application/json");
  });
  server.Get("/bench/connections", [&](const httplib::Request&, httplib::Response& response) {
    std::lock_guard lock(mutex);
    response.set_content(std::to_string(ports.size()), "text/plain");
    ports.clear();
  });
  return server.listen("127.0.0.1", port) ? 0 : 1;
}
