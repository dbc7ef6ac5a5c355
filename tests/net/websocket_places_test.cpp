// Who gets a place among a server's strangers (net/websocket_places.h), and the address a peer
// is counted by (net/forwarded_client.h); no sockets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/forwarded_client.h"
#include "net/websocket_places.h"

namespace kestrune::net {
namespace {

using namespace std::chrono_literals;
struct Peer {};
using Book = PlaceBook<Peer>;
using Clock = Book::Clock;

TEST(WebSocketPlaces, AFullPoolCutsItsOldestPastTheGraceOrRefuses) {
  const PlaceCaps caps{.max_connections = 3, .max_per_address = 2, .grace = 1s};
  const auto t0 = Clock::now();
  struct Case {
    const char* name;
    std::vector<std::string> held;  // admitted at t0, in order
    std::string newcomer;
    Clock::duration when;           // after t0
    bool admitted;
    const char* full;
    int evicted;                    // index into `held`, or -1
  } cases[] = {
      {"room left", {"a", "b"}, "c", 0s, true, nullptr, -1},
      {"its address is full, inside the grace", {"a", "a"}, "a", 500ms, false, "too many connections from one address", -1},
      {"its address is full, past the grace", {"a", "a"}, "a", 1s, true, "too many connections from one address", 0},
      {"the pool is full, inside the grace", {"a", "b", "c"}, "d", 999ms, false, "too many connections", -1},
      {"the pool is full, past the grace", {"a", "b", "c"}, "d", 2s, true, "too many connections", 0},
      // Another address's strangers do not give way for a newcomer whose own share is full.
      {"its address is full, others past the grace", {"a", "a", "b"}, "a", 500ms, false,
       "too many connections from one address", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Book book;
    std::vector<std::shared_ptr<Peer>> peers;
    for (const auto& address : c.held) {
      peers.push_back(std::make_shared<Peer>());
      std::uint64_t id = 0;
      ASSERT_TRUE(book.admit(address, peers.back(), caps, t0, id).admitted);
    }
    std::uint64_t id = 0;
    auto newcomer = std::make_shared<Peer>();
    auto outcome = book.admit(c.newcomer, newcomer, caps, t0 + c.when, id);
    EXPECT_EQ(outcome.admitted, c.admitted);
    EXPECT_STREQ(outcome.full ? outcome.full : "", c.full ? c.full : "");
    EXPECT_EQ(outcome.evicted, c.evicted < 0 ? nullptr : peers[c.evicted]);
    EXPECT_EQ(book.strangers(), c.held.size() + (c.admitted ? 1 : 0) - (c.evicted < 0 ? 0 : 1));
  }
}

TEST(WebSocketPlaces, GraceStartsAgainAtTheUpgradeAndEndsWithTheFirstMessage) {
  const PlaceCaps caps{.max_connections = 1, .max_per_address = 8, .grace = 1s};
  const auto t0 = Clock::now();
  Book book;
  auto first = std::make_shared<Peer>();
  std::uint64_t id = 0;
  ASSERT_TRUE(book.admit("a", first, caps, t0, id).admitted);
  // Upgraded at 0.9 s: protected until 1.9 s.
  book.protect(id, t0 + 1900ms);
  std::uint64_t other = 0;
  EXPECT_FALSE(book.admit("b", std::make_shared<Peer>(), caps, t0 + 1500ms, other).admitted);
  // Its first message came: it gives way at once.
  book.protect(id, t0 + 1600ms);
  auto outcome = book.admit("b", std::make_shared<Peer>(), caps, t0 + 1600ms, other);
  EXPECT_TRUE(outcome.admitted);
  EXPECT_EQ(outcome.evicted, first);
  // A known peer holds a place of its own and never gives way.
  book.mark_known(other);
  EXPECT_EQ(book.strangers(), 0u);
  EXPECT_EQ(book.known(), 1u);
  EXPECT_TRUE(book.admit("c", std::make_shared<Peer>(), caps, t0 + 10s, id).admitted);
}

TEST(WebSocketPlaces, AProxiedPlaceIsCountedByItsClientOnceItIsKnown) {
  const PlaceCaps caps{.max_connections = 8, .max_per_address = 2, .grace = 1s};
  const auto t0 = Clock::now();
  Book book;
  std::vector<std::uint64_t> ids(4);
  std::vector<std::shared_ptr<Peer>> peers;
  // Before their requests come, the proxy's connections count only in all.
  for (auto& id : ids) {
    peers.push_back(std::make_shared<Peer>());
    ASSERT_TRUE(book.admit("", peers.back(), caps, t0, id).admitted);
  }
  EXPECT_TRUE(book.settle(ids[0], "203.0.113.9", caps, t0).admitted);
  EXPECT_TRUE(book.settle(ids[1], "203.0.113.9", caps, t0).admitted);
  // A third from the same client, while both are inside their grace: refused, its place given back.
  auto refused = book.settle(ids[2], "203.0.113.9", caps, t0);
  EXPECT_FALSE(refused.admitted);
  EXPECT_STREQ(refused.full, "too many connections from one address");
  EXPECT_EQ(book.strangers(), 3u);
  // Past the grace, the client's oldest gives way.
  auto later = book.settle(ids[3], "203.0.113.9", caps, t0 + 1s);
  EXPECT_TRUE(later.admitted);
  EXPECT_EQ(later.evicted, peers[0]);
  // A place already given back is not settled.
  EXPECT_FALSE(book.settle(ids[0], "198.51.100.7", caps, t0 + 1s).admitted);
}

TEST(ForwardedClient, TheAddressAPeerIsCountedBy) {
  struct Case {
    const char* ip;
    std::optional<std::string> key;
  } keys[] = {
      {"203.0.113.9", "203.0.113.9"},
      {"::ffff:203.0.113.9", "203.0.113.9"},
      {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
      {"2001:db8:1:2:ffff::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"not an address", std::nullopt},
      {"", std::nullopt},
      {"203.0.113.9:443", std::nullopt},
  };
  for (const auto& c : keys) EXPECT_EQ(address_key(c.ip), c.key) << c.ip;

  const std::string start = "GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n";
  struct Request {
    const char* name;
    std::string head;
    std::optional<std::string> client;
  } requests[] = {
      {"named", start + "CF-Connecting-IP: 203.0.113.9\r\n\r\n", "203.0.113.9"},
      {"any case, spaces", start + "cf-connecting-ip:   2001:db8::1  \r\n\r\n", "2001:db8::/64"},
      {"none", start + "\r\n", std::nullopt},
      {"twice", start + "CF-Connecting-IP: 203.0.113.9\r\nCF-Connecting-IP: 198.51.100.7\r\n\r\n", std::nullopt},
      {"no address", start + "CF-Connecting-IP: evil\r\n\r\n", std::nullopt},
      {"a list", start + "CF-Connecting-IP: 203.0.113.9, 198.51.100.7\r\n\r\n", std::nullopt},
      {"not a request", "hello\r\n\r\n", std::nullopt},
      {"cut short", start + "CF-Connecting-IP: 203.0.113.9\r\n", std::nullopt},
  };
  for (const auto& r : requests) EXPECT_EQ(forwarded_client(r.head, "CF-Connecting-IP"), r.client) << r.name;
}

}  // namespace
}  // namespace kestrune::net
