// The batch commands as whole processes, for timing beside their references:
//   batch_bench results BASE EXPECTED_ROWS     vs  curl fetching the same 100 pages in sequence
//   batch_bench export PAGE_FILE DIR          vs  jq -c '.succeeded[], .failed[]' PAGE_FILE
//   batch_bench inproc BASE EXPECTED_ROWS ROUNDS   in one process, round by round in turn: the
//     command, and the same 100 exchanges on one client with nlohmann parsing each page and
//     writing the same answer, the decoded rows' road and the pages fetched with nothing read;
//     medians and spread of each.
// Each goes through the headless shell's routing: arguments decoded, the body run, the answer
// encoded.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "commands/batch/batch_command_table.h"
#include "commands/batch/batch_commands.h"
#include "commands/chat/chat_settings.h"
#include "net/http_client.h"
#include "shell/headless_shell.h"
#include "state/app_state.h"

namespace {

using namespace kestrune;

std::size_t count_rows(const std::string& json) {
  // Counted, not parsed, with a searcher that skips ahead (`find` stops at every quote), so the
  // check costs next to nothing.
  static constexpr std::string_view kKey = "\"batchRequestId\":";
  const std::boyer_moore_horspool_searcher searcher(kKey.begin(), kKey.end());
  std::size_t rows = 0;
  for (auto at = json.cbegin(); (at = std::search(at, json.cend(), searcher)) != json.cend(); at += kKey.size()) ++rows;
  return rows;
}

bool batch_only(shell::Call& call) {
  const auto& table = commands::batch::kCommands;
  auto found = std::ranges::find(table, call.command, &shell::CommandEntry::name);
  if (found == std::end(table)) return false;
  found->command->run(std::move(call));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return std::fprintf(stderr, "usage: batch_bench results BASE ROWS | export PAGE_FILE DIR\n"), 2;
  const std::string mode = argv[1];
  auto state = state::AppState::create();
  state->xai_api_key->set("bench-key");
  if (mode == "results" || mode == "inproc") {
    commands::chat::ChatSettings settings;
    settings.xai_base_url = argv[2];
    commands::chat::set_chat_settings(settings);
  }
  shell::AppBuilder builder;
  builder.handler(batch_only);
  builder.on_setup([state](shell::AppHandle& app) -> std::expected<void, std::string> {
    app.manage(state);
    return {};
  });
  auto built = shell::HeadlessShell::build(std::move(builder), shell::ShellContext{});
  if (!built) return std::fprintf(stderr, "%s\n", built.error().c_str()), 1;

  if (mode == "inproc") {
    // Start-up and loading left out of both.
    const std::string base = argv[2];
    const std::size_t expected = std::stoul(argv[3]);
    const net::HttpClient client;
    const auto reference = [&] {
      nlohmann::json succeeded = nlohmann::json::array(), failed = nlohmann::json::array();
      std::string url = base + "/v1/batches/bench/results?page_size=100";
      for (;;) {
        net::Request request;
        request.url = url;
        request.headers = {{"Authorization", "Bearer bench-key"}};
        auto response = client.send(std::move(request));
        if (!response) return std::string();
        auto page = nlohmann::json::parse(response->body);
        for (auto [key, into] : {std::pair{"succeeded", &succeeded}, std::pair{"failed", &failed}})
          for (auto& item : page[key]) {
            nlohmann::json row = {{"batchRequestId", item["batch_request_id"]},
                                  {"response", item.contains("response") ? std::move(item["response"]) : nullptr},
                                  {"error", item.contains("error") ? std::move(item["error"]) : nullptr},
                                  {"status", item.contains("error") ? "failed" : "succeeded"}};
            into->push_back(std::move(row));
          }
        if (!page.contains("pagination_token")) break;
        url = base + "/v1/batches/bench/results?page_size=100&pagination_token=" +
              page["pagination_token"].get<std::string>();
      }
      return nlohmann::json{{"succeeded", std::move(succeeded)}, {"failed", std::move(failed)}, {"paginationToken", nullptr}}
          .dump();
    };
    const auto ours = [&] {
      auto reply = (*built)->invoke("batch_get_results", {{"provider", "xai"}, {"batchId", "bench"}},
                                    std::chrono::minutes(1));
      return reply.ok ? reply.json : std::string();
    };
    // The rows decoded into their records and the page written by the records writer, as the
    // command answered before it wrote the pages straight through.
    const auto decoded = [&] {
      auto page = commands::batch::batch_fetch_results(*state, "xai", "bench", std::nullopt);
      return page ? records::to_text(*page) : std::string();
    };
    // The same 100 exchanges with nothing read: what every road pays before reading a page.
    const auto fetched = [&] {
      std::size_t bytes = 0;
      for (int page = 0; page < 100; ++page) {
        net::Request request;
        request.url = base + "/v1/batches/bench/results?page_size=100" +
                      (page ? "&pagination_token=p" + std::to_string(page) : std::string());
        request.headers = {{"Authorization", "Bearer bench-key"}};
        auto response = client.send(std::move(request));
        if (!response) return std::size_t{0};
        bytes += response->body.size();
      }
      return bytes;
    };
    const int rounds = std::atoi(argv[4]);
    std::vector<double> a, b, c, d, ratio, decoded_ratio;
    const auto ms = [](auto from, auto to) { return std::chrono::duration<double, std::milli>(to - from).count(); };
    for (int i = 0; i < rounds + 1; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      const auto sa = ours();
      const auto t1 = std::chrono::steady_clock::now();
      const auto sb = reference();
      const auto t2 = std::chrono::steady_clock::now();
      const auto sc = decoded();
      const auto t3 = std::chrono::steady_clock::now();
      const auto sd = fetched();
      const auto t4 = std::chrono::steady_clock::now();
      if (count_rows(sa) != expected || count_rows(sb) != expected || sc != sa || sd == 0)
        return std::fprintf(stderr, "a round failed\n"), 1;
      if (i == 0) continue;  // warm-up
      a.push_back(ms(t0, t1));
      b.push_back(ms(t1, t2));
      c.push_back(ms(t2, t3));
      d.push_back(ms(t3, t4));
      ratio.push_back(a.back() / b.back());
      decoded_ratio.push_back(c.back() / b.back());
    }
    const auto show = [](const char* name, std::vector<double> v) {
      std::ranges::sort(v);
      std::printf("%-28s min %8.3f  median %8.3f  max %8.3f\n", name, v.front(), v[v.size() / 2], v.back());
    };
    show("batch_get_results ms", a);
    show("reference (nlohmann) ms", b);
    show("decoded rows ms", c);
    show("pages fetched only ms", d);
    show("ratio", ratio);
    show("decoded rows ratio", decoded_ratio);
    return 0;
  }
  if (mode == "results") {
    auto reply = (*built)->invoke("batch_get_results", {{"provider", "xai"}, {"batchId", "bench"}},
                                  std::chrono::minutes(1));
    if (!reply.ok) return std::fprintf(stderr, "%s\n", reply.json.substr(0, 300).c_str()), 1;
    const std::size_t rows = count_rows(reply.json);
    if (rows != std::stoul(argv[3])) return std::fprintf(stderr, "got %zu rows\n", rows), 1;
    return 0;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  nlohmann::json args = {{"dir", argv[3]}, {"batchName", "bench"}, {"mode", "jsonl"}};
  args["results"] = nlohmann::json::parse(text.str());
  auto reply = (*built)->invoke("batch_export_results", std::move(args), std::chrono::minutes(1));
  if (!reply.ok) return std::fprintf(stderr, "%s\n", reply.json.c_str()), 1;
  return 0;
}
