// Every way a request can fail, and what the caller is told.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "base/hidden_environment.h"
#include "fakes/fake_server.h"
#include "net/http_client.h"
#include "support/forked_report.h"

namespace kestrune::net {
namespace {

using namespace std::chrono_literals;
using fakes::FakeServer;
using fakes::Reply;

// A loopback port that nothing listens on.
int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

Request get(std::string url) {
  Request request;
  request.url = std::move(url);
  return request;
}

TEST(HttpFailures, RefusesBadHeadersBeforeSendingAnything) {
  struct Case {
    Header header;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"Authorization", "Bearer key\n"}, "invalid value for header Authorization"},
      {{"X-API-Key", "a\rb"}, "invalid value for header X-API-Key"},
      {{"X-API-Key", std::string("a\0b", 3)}, "invalid value for header X-API-Key"},
      {{"X-API-Key", "a\x7f"}, "invalid value for header X-API-Key"},
      {{"Bad Name", "v"}, "invalid header name"},
      {{"", "v"}, "invalid header name"},
  };
  FakeServer server;
  for (const auto& c : cases) {
    HttpClient client;
    Request request = get(server.base_url() + "/x");
    request.headers.push_back(c.header);
    auto response = client.send(request);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, ErrorKind::InvalidRequest);
    EXPECT_EQ(response.error().message, c.message);  // never the value itself
  }
  ClientOptions options;
  options.default_headers = {{"X-API-Key", "k\r\nX-Evil: 1"}};
  HttpClient with_bad_default(options);
  EXPECT_EQ(with_bad_default.send(get(server.base_url() + "/x")).error().kind, ErrorKind::InvalidRequest);
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpFailures, RefusesUnusableUrlsAndMethods) {
  HttpClient client;
  for (std::string url : {"", "not a url", "ftp://127.0.0.1/x", "file:///etc/passwd", "http://"}) {
    auto response = client.send(get(url));
    ASSERT_FALSE(response) << url;
    EXPECT_EQ(response.error().kind, ErrorKind::InvalidRequest) << url;
  }
  Request request = get("http://127.0.0.1:1/x");
  request.method = "GE T";
  EXPECT_EQ(client.send(request).error().kind, ErrorKind::InvalidRequest);
}

TEST(HttpFailures, ReportsARefusedConnection) {
  HttpClient client;
  auto response = client.send(get("http://127.0.0.1:" + std::to_string(closed_port()) + "/x"));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, ErrorKind::Connect);
  EXPECT_FALSE(response.error().message.empty());
}

// libcurl repeats a proxy's address it cannot read in its error text ("Unsupported proxy syntax in
// '…'"): the login stays out of what the caller is told, scheme or none, whether the proxy left
// the environment for memory or libcurl read it there. The program is played by a process forked
// here, whose environment alone changes.
TEST(HttpFailures, ABadProxysLoginShowsInNoError) {
  struct Row {
    const char* proxy;
    bool hidden;
  };
  const Row rows[] = {
      {"http://u:Sc7-at@x@127.0.0.1:9", true},   {"u:Sc7-bare@x@127.0.0.1:9", true},
      {"http://u:Sc7 blank@127.0.0.1:9", true},  {"http://u:Sc7/slash@127.0.0.1:9", true},
      {"socks5h://u:Sc7#hash@127.0.0.1:9", true}, {"Sc7-user pw@127.0.0.1:9", true},
      {"http://u:Sc7-env@x@127.0.0.1:9", false},
  };
  const auto output = kestrune::testing::forked_report([&] {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      ::unsetenv(name);
    std::string report;
    HttpClient client;
    for (const auto& row : rows) {
      ::setenv("http_proxy", row.proxy, 1);
      const std::string_view hidden[] = {"http_proxy"};
      if (row.hidden) base::hide_environment_variables(hidden);
      auto response = client.send(get("http://127.0.0.1:9/x"));
      report += response ? std::string("answered\n") : response.error().message + "\n";
    }
    return report;
  });
  ASSERT_TRUE(output) << output.error();
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = output->find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(output->substr(at, end - at));
  ASSERT_EQ(lines.size(), std::size(rows)) << *output;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_NE(lines[i].find("Unsupported proxy syntax in '"), std::string::npos) << rows[i].proxy << ": " << lines[i];
    EXPECT_NE(lines[i].find("***@127.0.0.1:9"), std::string::npos) << rows[i].proxy << ": " << lines[i];
    EXPECT_EQ(lines[i].find("Sc7"), std::string::npos) << rows[i].proxy << ": " << lines[i];
  }
}

TEST(HttpFailures, TotalTimeOutCoversWaitingAndReading) {
  FakeServer server;
  // The limit leaves a loaded machine time for the first piece; the waits are far past it.
  server.on("GET", "/slow-start", Reply::json(200, "{}").after(60s));
  server.on("GET", "/slow-body", Reply::stream({"data: 1\n\n", "data: 2\n\n"}).pause_between(60s));
  ClientOptions options;
  options.timeout = 2s;
  HttpClient client(options);

  auto waiting = client.send(get(server.base_url() + "/slow-start"));
  ASSERT_FALSE(waiting);
  EXPECT_EQ(waiting.error().kind, ErrorKind::Timeout);

  auto stream = client.open(get(server.base_url() + "/slow-body"));
  ASSERT_TRUE(stream);
  auto first = stream->next_chunk();
  ASSERT_TRUE(first);
  EXPECT_EQ(**first, "data: 1\n\n");
  auto second = stream->next_chunk();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, ErrorKind::Timeout);
  auto after = stream->next_chunk();  // the failure is told once, then the end
  ASSERT_TRUE(after);
  EXPECT_FALSE(*after);
}

TEST(HttpFailures, IdleTimeOutEndsAQuietStream) {
  FakeServer server;
  server.on("GET", "/quiet", Reply::stream({"a", "b"}).pause_between(60s));
  ClientOptions options;
  options.idle_timeout = 2s;
  HttpClient client(options);
  auto stream = client.open(get(server.base_url() + "/quiet"));
  ASSERT_TRUE(stream);
  ASSERT_TRUE(stream->next_chunk());
  auto next = stream->next_chunk();
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().kind, ErrorKind::IdleTimeout);
}

TEST(HttpFailures, ACutBodyIsAnErrorNotAShortAnswer) {
  FakeServer server;
  server.on("GET", "/cut-stream", Reply::stream({"data: 1\n\n"}).cut());
  server.on("GET", "/cut-body", Reply::json(200, R"({"long":"answer that never ends"})").cut());
  HttpClient client;

  auto whole = client.send(get(server.base_url() + "/cut-body"));
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error().kind, ErrorKind::Transport);

  auto stream = client.open(get(server.base_url() + "/cut-stream"));
  ASSERT_TRUE(stream);
  auto body = stream->read_all();
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().kind, ErrorKind::Transport);
}

TEST(HttpFailures, StopTokenCancelsAWaitingRequest) {
  FakeServer server;
  server.on("GET", "/never", Reply::json(200, "{}").after(20s));
  HttpClient client;
  std::stop_source stop;
  Request request = get(server.base_url() + "/never");
  request.stop = stop.get_token();
  std::jthread canceller([&] {
    EXPECT_TRUE(server.wait_for_requests(1, 10s));  // the client now waits for the answer
    stop.request_stop();
  });
  auto response = client.send(request);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, ErrorKind::Cancelled);
}

TEST(HttpFailures, StopTokenCancelsAStreamBetweenPieces) {
  FakeServer server;
  server.on("GET", "/s", Reply::stream({"first", "second"}).pause_between(20s));
  HttpClient client;
  std::stop_source stop;
  Request request = get(server.base_url() + "/s");
  request.stop = stop.get_token();
  auto stream = client.open(request);
  ASSERT_TRUE(stream);
  ASSERT_TRUE(stream->next_chunk());
  stop.request_stop();
  auto next = stream->next_chunk();
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().kind, ErrorKind::Cancelled);
}

TEST(HttpFailures, AnAbandonedStreamDoesNotSpoilTheNextRequest) {
  FakeServer server;
  // The second piece comes only when the fake stops: the stream is always left mid-way.
  server.on("GET", "/s", Reply::stream({"first", "second"}).pause_between(10min));
  server.on("GET", "/ok", Reply::json(200, R"({"fine":1})"));
  HttpClient client;
  {
    auto stream = client.open(get(server.base_url() + "/s"));
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream->next_chunk());
  }
  auto response = client.send(get(server.base_url() + "/ok"));
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->body, R"({"fine":1})");
}

}  // namespace
}  // namespace kestrune::net
