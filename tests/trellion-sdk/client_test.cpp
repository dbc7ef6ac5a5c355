// Building the client: which keys it refuses, and the headers and URL every request carries.

#include <gtest/gtest.h>

#include "trellion/sdk/client.h"
#include "trellion/sdk/request.h"

namespace trellion::sdk {
namespace {

// Records what the client hands to the HTTP layer and answers 200 "{}".
class RecordingTransport final : public HttpTransport {
 public:
  std::vector<TransportRequest> sent;

  std::expected<std::unique_ptr<TransportResponse>, std::string> send(TransportRequest request) override {
    sent.push_back(std::move(request));
    struct Ok final : TransportResponse {
      HeaderFields none;
      bool done = false;
      std::uint16_t status() const override { return 200; }
      const HeaderFields& headers() const override { return none; }
      std::expected<std::optional<std::string>, std::string> next_chunk() override {
        if (done) return std::optional<std::string>();
        done = true;
        return std::optional<std::string>("{}");
      }
    };
    return std::make_unique<Ok>();
  }
};

const BodyDecoder accept_anything = [](std::string_view) { return std::optional<std::string>(); };

TEST(TrellionClientBuild, RefusesKeysAHeaderCannotHold) {
  auto transport = std::make_shared<RecordingTransport>();
  for (const std::string& key : std::vector<std::string>{"key\n", "ke\ry", std::string("k\0y", 3), "key\x7f", "\x1b[0m"}) {
    auto client = TrellionClient::create(key, transport);
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().text(), "tai: 0 invalid_api_key: API key contains invalid header characters");
  }
  for (const std::string& key : std::vector<std::string>{"", "with\ttab", "cl\xC3\xA9", "sk-live-123"}) {
    EXPECT_TRUE(TrellionClient::create(key, transport)) << key;
  }
  EXPECT_EQ(TrellionClient::create("k", nullptr).error().kind, Error::Kind::Http);
}

TEST(TrellionClientBuild, SendsTheKeyInBothHeadersOnEveryRequest) {
  struct Case {
    std::string key;
    std::string authorization;
  };
  for (const Case& c : {Case{"sk-1", "Bearer sk-1"}, Case{"", "Bearer "}, Case{"a\tb\xC3\xA9", "Bearer a\tb\xC3\xA9"}}) {
    auto transport = std::make_shared<RecordingTransport>();
    ClientConfig config;
    config.api_key = c.key;
    config.base_url = "http://service.test";
    auto client = TrellionClient::with_config(config, transport).value();
    ASSERT_TRUE(get_text_with_retry(client, "/tai/v1/account/balance", accept_anything));
    ASSERT_EQ(transport->sent.size(), 1u);
    const auto& request = transport->sent[0];
    EXPECT_EQ(first_header(request.headers, "Authorization"), c.authorization);
    EXPECT_EQ(first_header(request.headers, "X-API-Key"), c.key);
    EXPECT_EQ(request.url, "http://service.test/tai/v1/account/balance");
    EXPECT_EQ(request.timeout, std::chrono::seconds(60));
    EXPECT_EQ(client.authorization(), c.authorization);
  }
}

TEST(TrellionClientBuild, JoinsBaseAndPathUnchanged) {
  auto transport = std::make_shared<RecordingTransport>();
  ClientConfig config;
  config.base_url = "http://service.test/";
  auto client = TrellionClient::with_config(config, transport).value();
  EXPECT_EQ(client.url("/tai/v1/chat"), "http://service.test//tai/v1/chat");
  auto defaults = TrellionClient::create("k", transport).value();
  EXPECT_EQ(defaults.base_url(), default_base_url);
  EXPECT_EQ(defaults.timeout(), std::chrono::seconds(60));
  EXPECT_TRUE(defaults.base_url().starts_with("https://"));
}

TEST(TrellionClientBuild, CopiesShareOneState) {
  auto transport = std::make_shared<RecordingTransport>();
  auto client = TrellionClient::create("k", transport).value();
  TrellionClient copy = client;
  EXPECT_EQ(&copy.transport(), &client.transport());
  EXPECT_EQ(&copy.default_headers(), &client.default_headers());
}

TEST(PathSegments, EncodeEverythingOutsideTheUnreservedSet) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"job-1_a.b~c", "job-1_a.b~c"},
      {"a/b", "a%2Fb"},
      {"x?y#z", "x%3Fy%23z"},
      {"..", "%2E%2E"},
      {".", "%2E"},
      {"..a", "..a"},
      {"a b&c=d", "a%20b%26c%3Dd"},
      {"%2F", "%252F"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {"", ""},
  };
  for (const auto& [id, segment] : cases) EXPECT_EQ(encode_path_segment(id), segment) << id;
}

}  // namespace
}  // namespace trellion::sdk
