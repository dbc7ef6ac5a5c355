// Server-sent events, fed whole, byte by byte and at every split point.

#include <gtest/gtest.h>

#include "fakes/fake_server.h"
#include "net/http_client.h"
#include "net/sse.h"

namespace kestrune::net {
namespace {

using fakes::FakeServer;
using fakes::Reply;

struct Seen {
  std::string event;
  std::string data;
  std::string id;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> parse(const std::vector<std::string>& pieces) {
  SseParser parser;
  std::vector<Seen> seen;
  auto drain = [&] {
    while (auto event = parser.next()) seen.push_back({event->event, event->data, event->id});
  };
  for (const auto& piece : pieces) {
    parser.feed(piece);
    drain();
  }
  parser.finish();
  drain();
  return seen;
}

TEST(SseParser, ReadsTheStandardForms) {
  struct Case {
    std::string name;
    std::string stream;
    std::vector<Seen> events;
  };
  const std::vector<Case> cases = {
      {"plain", "data: hello\n\n", {{"message", "hello", ""}}},
      {"named event and id", "event: delta\nid: 7\ndata: {\"a\":1}\n\n", {{"delta", "{\"a\":1}", "7"}}},
      {"lines joined", "data: one\ndata: two\n\n", {{"message", "one\ntwo", ""}}},
      {"no space after colon", "data:x\n\n", {{"message", "x", ""}}},
      {"only one space removed", "data:  x\n\n", {{"message", " x", ""}}},
      {"CRLF endings", "data: a\r\n\r\ndata: b\r\n\r\n", {{"message", "a", ""}, {"message", "b", ""}}},
      {"CR endings", "data: a\r\rdata: b\r\r", {{"message", "a", ""}, {"message", "b", ""}}},
      {"mixed endings", "data: a\rdata: b\n\r\ndata: c\n\n", {{"message", "a\nb", ""}, {"message", "c", ""}}},
      {"comments and unknown fields", ": ping\nfoo: bar\ndata: z\n\n", {{"message", "z", ""}}},
      {"field without colon", "data\n\n", {{"message", "", ""}}},
      {"empty data is no event", "event: x\n\ndata: y\n\n", {{"message", "y", ""}}},
      {"id carries over", "id: 1\ndata: a\n\ndata: b\n\n", {{"message", "a", "1"}, {"message", "b", "1"}}},
      {"byte order mark", "\xEF\xBB\xBF" "data: a\n\n", {{"message", "a", ""}}},
      {"unfinished event dropped", "data: a\n\ndata: b\n", {{"message", "a", ""}}},
      {"multi-byte text", "data: caf\xC3\xA9 \xE2\x82\xAC\n\n", {{"message", "caf\xC3\xA9 \xE2\x82\xAC", ""}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse({c.stream}), c.events) << c.name;
    EXPECT_EQ(parse(fakes::split_every(c.stream, 1)), c.events) << c.name << " byte by byte";
    for (std::size_t cut = 1; cut < c.stream.size(); ++cut) {
      EXPECT_EQ(parse(fakes::split_at(c.stream, {cut})), c.events) << c.name << " split at " << cut;
    }
  }
}

TEST(SseParser, ReadsRetry) {
  SseParser parser;
  parser.feed("retry: 1500\ndata: a\n\nretry: x1\ndata: b\n\n");
  EXPECT_EQ(parser.next()->retry, std::chrono::milliseconds(1500));
  EXPECT_EQ(parser.next()->retry, std::chrono::milliseconds(1500));  // a bad value changes nothing
}

TEST(SseReader, ReadsEventsSplitAcrossNetworkPieces) {
  std::string stream = "event: a\ndata: {\"t\":\"caf\xC3\xA9\"}\r\n\r\ndata: two\ndata: lines\n\n";
  FakeServer server;
  server.on("GET", "/events", Reply::stream(fakes::split_at(stream, {3, 17, 20, 21, 30, 31})));
  HttpClient client;
  Request request;
  request.url = server.base_url() + "/events";
  auto response = client.open(request);
  ASSERT_TRUE(response);
  SseReader reader(*response);
  std::vector<Seen> seen;
  while (true) {
    auto event = reader.next();
    ASSERT_TRUE(event) << event.error().message;
    if (!*event) break;
    seen.push_back({(*event)->event, (*event)->data, (*event)->id});
  }
  EXPECT_EQ(seen, (std::vector<Seen>{{"a", "{\"t\":\"caf\xC3\xA9\"}", ""}, {"message", "two\nlines", ""}}));
}

TEST(SseReader, ACutStreamEndsInAnError) {
  FakeServer server;
  server.on("GET", "/events", Reply::stream({"data: 1\n\n", "data: 2\n"}).cut());
  HttpClient client;
  Request request;
  request.url = server.base_url() + "/events";
  auto response = client.open(request);
  ASSERT_TRUE(response);
  SseReader reader(*response);
  auto first = reader.next();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->data, "1");
  auto second = reader.next();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, ErrorKind::Transport);
  auto end = reader.next();
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);
}

}  // namespace
}  // namespace kestrune::net
