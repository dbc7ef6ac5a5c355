// Requests as they reach a loopback server: methods, bodies, headers, forms, connection reuse.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include "base/base64.h"
#include "base/hidden_environment.h"
#include "fakes/fake_server.h"
#include "net/http_client.h"
#include "net/transfer.h"

namespace kestrune::net {
namespace {

using fakes::FakeServer;
using fakes::Reply;

TEST(HttpClient, PostsJsonAndReadsTheReply) {
  FakeServer server;
  server.on("POST", "/echo", Reply::json(201, R"({"ok":true})").header("X-Trace", "t-1"));
  HttpClient client;

  auto response = client.send(json_request("POST", server.base_url() + "/echo", R"({"a":1})"));

  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->body, R"({"ok":true})");
  EXPECT_EQ(response->header("x-trace"), "t-1");
  auto received = server.requests_to("POST", "/echo");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].body, R"({"a":1})");
  EXPECT_EQ(received[0].header("Content-Type"), "application/json");
  EXPECT_FALSE(received[0].header("Expect"));
}

// A proxy whose address holds a password leaves the environment at start, where libcurl would read
// it: the client still goes through it, password and all, and still reaches the hosts "no_proxy"
// names directly. The program is played by a process forked here, whose environment alone
// changes; it is forked before the servers' threads start (a lock one of them held would stay
// held in it) and learns their ports through a pipe.
TEST(HttpClient, GoesThroughAProxyWhosePasswordLeftTheEnvironment) {
  int ports[2], answers[2];
  ASSERT_EQ(::pipe(ports), 0);
  ASSERT_EQ(::pipe(answers), 0);
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    ::close(ports[1]);
    ::close(answers[0]);
    char text[64] = {};
    for (std::size_t got = 0; got < sizeof text - 1;) {
      const ssize_t read = ::read(ports[0], text + got, sizeof text - 1 - got);
      if (read <= 0) break;
      got += static_cast<std::size_t>(read);
    }
    int proxy_port = 0, direct_port = 0;
    if (std::sscanf(text, "%d %d", &proxy_port, &direct_port) != 2) ::_exit(4);
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "NO_PROXY"}) ::unsetenv(name);
    ::setenv("http_proxy", ("http://proxy-user:pw-4417@127.0.0.1:" + std::to_string(proxy_port)).c_str(), 1);
    ::setenv("no_proxy", "localhost,127.0.0.1", 1);
    const std::string_view hidden[] = {"http_proxy"};
    base::hide_environment_variables(hidden);
    std::string report = std::getenv("http_proxy") ? "still in the environment\n" : "";
    HttpClient client;
    for (const std::string& url : {std::string("http://service.invalid/via-proxy?q=1"),
                                  "http://127.0.0.1:" + std::to_string(direct_port) + "/direct"}) {
      Request request;
      request.url = url;
      request.timeout = std::chrono::seconds(30);  // a failure guard only: a host named .invalid may take long to fail
      auto response = client.send(std::move(request));
      report += response ? response->body + "\n" : "failed: " + response.error().message + "\n";
    }
    const bool written = ::write(answers[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::_exit(written ? 0 : 3);
  }
  ::close(ports[0]);
  ::close(answers[1]);
  FakeServer proxy;
  proxy.otherwise(Reply::text(200, "through the proxy"));
  FakeServer direct;
  direct.on("GET", "/direct", Reply::text(200, "direct"));
  const std::string told = std::to_string(proxy.port()) + " " + std::to_string(direct.port()) + "\n";
  EXPECT_EQ(::write(ports[1], told.data(), told.size()), static_cast<ssize_t>(told.size()));
  ::close(ports[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t got; (got = ::read(answers[0], buffer, sizeof buffer)) > 0;) output.append(buffer, got);
  ::close(answers[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(program, &status, 0), program);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << output;
  EXPECT_EQ(output, "through the proxy\ndirect\n");
  const auto through = proxy.requests();
  ASSERT_EQ(through.size(), 1u);
  EXPECT_EQ(through[0].target, "http://service.invalid/via-proxy?q=1");
  EXPECT_EQ(through[0].header("Proxy-Authorization"), "Basic " + base::base64_encode("proxy-user:pw-4417"));
  EXPECT_EQ(direct.requests_to("GET", "/direct").size(), 1u);
}

TEST(HttpClient, SendsEachMethodWithItsBodyOnly) {
  struct Case {
    std::string method;
    std::string body;
    std::optional<std::string> content_type;  // as the server sees it
  };
  const std::vector<Case> cases = {
      {"GET", "", std::nullopt},
      {"DELETE", "", std::nullopt},
      {"PUT", R"({"x":1})", "application/json"},
      {"PATCH", R"({"y":2})", "application/json"},
      {"POST", "", std::nullopt},  // an empty POST is not labelled as a form
  };
  FakeServer server;
  HttpClient client;
  for (const auto& c : cases) {
    server.on(c.method, "/m", Reply::json(200, "{}"));
    Request request;
    request.method = c.method;
    request.url = server.base_url() + "/m";
    request.body = c.body;
    if (!c.body.empty()) request.headers.push_back({"Content-Type", "application/json"});
    auto response = client.send(request);
    ASSERT_TRUE(response) << c.method << ": " << response.error().message;
    auto received = server.requests_to(c.method, "/m");
    ASSERT_EQ(received.size(), 1u) << c.method;
    EXPECT_EQ(received[0].body, c.body) << c.method;
    EXPECT_EQ(received[0].header("Content-Type"), c.content_type) << c.method;
  }
}

TEST(HttpClient, SendsDefaultHeadersUnlessTheRequestNamesThem) {
  FakeServer server;
  server.on("GET", "/h", Reply::json(200, "{}"));
  ClientOptions options;
  options.default_headers = {{"Authorization", "Bearer k"}, {"X-API-Key", ""}, {"Accept", "application/json"}};
  HttpClient client(options);
  Request request;
  request.url = server.base_url() + "/h";
  request.headers.push_back({"accept", "text/event-stream"});
  request.headers.push_back({"X-Name", "caf\xC3\xA9\tbar"});

  ASSERT_TRUE(client.send(request));

  auto received = server.requests().at(0);
  EXPECT_EQ(received.header("Authorization"), "Bearer k");
  EXPECT_EQ(received.header("Accept"), "text/event-stream");
  EXPECT_EQ(received.header("X-Name"), "caf\xC3\xA9\tbar");  // non-ASCII bytes and tabs pass
}

// The request head exactly as it leaves the client (the fake server's parser drops empty values).
std::string raw_request_head(const HttpClient& client, Request request) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener, 1);
  socklen_t size = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  request.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/raw";
  std::string head;
  std::jthread server([&] {
    int connection = ::accept(listener, nullptr, nullptr);
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      auto n = ::recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    std::string reply = "HTTP/1.1 204 No Content\r\n\r\n";
    ::send(connection, reply.data(), reply.size(), 0);
    ::close(connection);
  });
  auto response = client.send(std::move(request));
  server.join();
  ::close(listener);
  EXPECT_TRUE(response);
  return head;
}

TEST(HttpClient, SendsEmptyHeaderValues) {
  ClientOptions options;
  options.default_headers = {{"Authorization", "Bearer "}, {"X-API-Key", ""}};
  HttpClient client(options);
  std::string head = raw_request_head(client, Request{});
  EXPECT_NE(head.find("\r\nAuthorization: Bearer \r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nX-API-Key:\r\n"), std::string::npos) << head;
}

TEST(HttpClient, SendsAMultipartForm) {
  FakeServer server;
  server.on("POST", "/upload", Reply::json(200, "{}"));
  HttpClient client;
  Request request;
  request.method = "POST";
  request.url = server.base_url() + "/upload";
  request.form.push_back({"file", std::string("a\0b", 3), "notes.json", "application/octet-stream"});
  request.form.push_back({"purpose", "search", std::nullopt, std::nullopt});

  ASSERT_TRUE(client.send(request));

  auto received = server.requests().at(0);
  EXPECT_TRUE(received.header("Content-Type")->starts_with("multipart/form-data; boundary="));
  ASSERT_EQ(received.files.size(), 2u);
  auto file = std::ranges::find(received.files, "file", &fakes::ReceivedFile::name);
  ASSERT_NE(file, received.files.end());
  EXPECT_EQ(file->filename, "notes.json");
  EXPECT_EQ(file->content_type, "application/octet-stream");
  EXPECT_EQ(file->content, std::string("a\0b", 3));
}

TEST(HttpClient, SendsThePathExactlyAsGiven) {
  FakeServer server;
  HttpClient client;
  for (std::string path : {"/a/../b", "//tai/v1/chat", "/x/%2E%2E/y%2Fz", "/q?status=a%26b"}) {
    Request request;
    request.url = server.base_url() + path;
    ASSERT_TRUE(client.send(request));
    EXPECT_EQ(server.requests().back().target, path);
  }
}

TEST(HttpClient, ReusesOneConnectionForSequentialRequests) {
  FakeServer server;
  server.on("GET", "/r", Reply::json(200, "{}"));
  server.on("GET", "/s", Reply::stream({"data: 1\n\n", "data: 2\n\n"}));
  HttpClient client;
  Request plain;
  plain.url = server.base_url() + "/r";
  Request streamed;
  streamed.url = server.base_url() + "/s";

  ASSERT_TRUE(client.send(plain));
  {
    auto stream = client.open(streamed);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream->read_all());
  }
  ASSERT_TRUE(client.send(plain));
  ASSERT_TRUE(client.send(plain));

  auto received = server.requests();
  ASSERT_EQ(received.size(), 4u);
  for (const auto& request : received) EXPECT_EQ(request.remote_port, received[0].remote_port);
}

TEST(HttpClient, CopiesShareThePoolAndServeConcurrentRequests) {
  FakeServer server;
  server.on("POST", "/c", Reply::json(200, R"({"n":1})").after(std::chrono::milliseconds(20)));
  HttpClient client;
  std::vector<std::future<bool>> results;
  for (int i = 0; i < 8; ++i) {
    results.push_back(std::async(std::launch::async, [copy = client, &server, i] {
      auto response = copy.send(json_request("POST", server.base_url() + "/c", std::to_string(i)));
      return response && response->status == 200 && response->body == R"({"n":1})";
    }));
  }
  for (auto& result : results) EXPECT_TRUE(result.get());
  EXPECT_EQ(server.requests().size(), 8u);
}

TEST(HttpClient, StreamsTheBodyPieceByPiece) {
  // Each piece goes out once the client has read all before it, so none can arrive with another.
  std::mutex mutex;
  std::condition_variable read_more;
  std::size_t bytes_read = 0;
  FakeServer server;  // after what its pieces wait on, so it stops first
  auto reply = Reply::stream({"one,", "two,", "three"});
  std::size_t before = 0;
  for (auto& piece : *reply.pieces) {
    piece.gate = [&, before] {
      std::unique_lock lock(mutex);
      read_more.wait_for(lock, std::chrono::seconds(30), [&] { return bytes_read >= before; });
    };
    before += piece.bytes.size();
  }
  server.on("GET", "/s", reply);
  HttpClient client;
  Request request;
  request.url = server.base_url() + "/s";

  auto stream = client.open(request);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->status(), 200);
  EXPECT_EQ(stream->header("content-type"), "text/event-stream");
  std::string body;
  int pieces = 0;
  while (true) {
    auto chunk = stream->next_chunk();
    ASSERT_TRUE(chunk) << chunk.error().message;
    if (!*chunk) break;
    body += **chunk;
    ++pieces;
    {
      std::lock_guard lock(mutex);
      bytes_read = body.size();
    }
    read_more.notify_all();
  }
  EXPECT_EQ(body, "one,two,three");
  EXPECT_GE(pieces, 3);
}

TEST(HttpClient, ReadsLargeBodies) {
  FakeServer server;
  std::string big(3 * 1024 * 1024, 'x');
  server.on("POST", "/big", Reply::text(200, big));
  HttpClient client;
  auto response = client.send(json_request("POST", server.base_url() + "/big", std::string(2 * 1024 * 1024, 'y')));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body.size(), big.size());
  EXPECT_EQ(server.requests().at(0).body.size(), 2u * 1024 * 1024);
}

TEST(HttpClient, BodiesOfAnnouncedLengthKeepRoomForParsingInPlace) {
  // Whole and in order whether the body came with the headers, after them, or both; one with a
  // Content-Length has room past its end for a parser that reads ahead.
  const auto patterned_text = [](std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
    return text;
  };
  const std::string patterned = patterned_text(3 * 1024 * 1024 + 17);
  const std::string longer = patterned_text(detail::kMostSizedAtFirstBytes + 4096 + 5);
  struct Case {
    const char* name;
    Reply reply;
    std::string body;
    bool announced;
  };
  const Case cases[] = {
      {"empty", Reply::text(200, ""), "", true},
      {"short", Reply::text(200, "hello"), "hello", true},
      {"large", Reply::text(200, patterned), patterned, true},
      {"longer than is sized at its first bytes", Reply::text(200, longer), longer, true},
      {"chunked", Reply::stream({"one,", "two,", patterned}), "one,two," + patterned, false},
  };
  FakeServer server;
  HttpClient client;
  for (const auto& c : cases) {
    server.on("GET", "/body", c.reply);
    Request request;
    request.url = server.base_url() + "/body";
    auto response = client.send(request);
    ASSERT_TRUE(response) << c.name << ": " << response.error().message;
    EXPECT_TRUE(response->body == c.body) << c.name << ": " << response->body.size() << " bytes";
    if (c.announced) { EXPECT_GE(response->body.capacity() - response->body.size(), detail::kBodySlack) << c.name; }
  }
}

}  // namespace
}  // namespace kestrune::net
