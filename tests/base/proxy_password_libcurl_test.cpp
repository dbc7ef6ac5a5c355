// A proxy's login as libcurl itself finds it. Each address of a table and of a generated corpus of
// awkward ones is given to libcurl as a proxy, aimed at a loopback fake that records the login
// libcurl sends (an HTTP proxy's Proxy-Authorization, a SOCKS5 proxy's user and password): every
// address through which libcurl sends a user or a password must be one the scrub takes out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "base/proxy_environment.h"

namespace kestrune::base {
namespace {

// What one connection to the fake proxy carried.
struct Login {
  std::string user;
  std::string password;
};

// A proxy on a loopback port that answers HTTP requests and SOCKS5 greetings one connection at a
// time, keeping the login of the last one. A SOCKS5 client offering a user and password is asked
// for them and then refused; an HTTP request is answered with an empty page.
class FakeProxy {
 public:
  explicit FakeProxy(int family) : family_(family) {
    listener_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return;
    sockaddr_storage address{};
    socklen_t size = 0;
    if (family == AF_INET6) {
      auto& six = reinterpret_cast<sockaddr_in6&>(address);
      six.sin6_family = AF_INET6;
      six.sin6_addr = in6addr_loopback;
      size = sizeof six;
    } else {
      auto& four = reinterpret_cast<sockaddr_in&>(address);
      four.sin_family = AF_INET;
      four.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      size = sizeof four;
    }
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ::close(listener_);
      listener_ = -1;
      return;
    }
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                     : reinterpret_cast<sockaddr_in&>(address).sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeProxy() {
    if (listener_ < 0) return;
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }

  bool listening() const { return listener_ >= 0; }
  int port() const { return port_; }
  int family() const { return family_; }

  // Forgets the last connection; `connections` counts them.
  void reset() {
    std::lock_guard lock(mutex_);
    login_.reset();
  }
  std::optional<Login> login() {
    std::lock_guard lock(mutex_);
    return login_;
  }
  int connections() const { return connections_; }

 private:
  void serve() {
    while (!stopping_) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++connections_;
      handle(client);
      ::close(client);
    }
  }

  static bool read_exactly(int fd, std::string& into, std::size_t count) {
    while (into.size() < count) {
      char buffer[512];
      const auto got = ::read(fd, buffer, std::min(sizeof buffer, count - into.size()));
      if (got <= 0) return false;
      into.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }
  static void write_text(int fd, std::string_view text) {
    while (!text.empty()) {
      const auto put = ::write(fd, text.data(), text.size());
      if (put <= 0) return;
      text.remove_prefix(static_cast<std::size_t>(put));
    }
  }

  void keep(Login login) {
    std::lock_guard lock(mutex_);
    login_ = std::move(login);
  }

  void handle(int client) {
    std::string first;
    if (!read_exactly(client, first, 1)) return;
    if (first[0] == 5) return socks5(client);
    std::string request = first;
    while (request.find("\r\n\r\n") == std::string::npos) {
      char buffer[1024];
      const auto got = ::read(client, buffer, sizeof buffer);
      if (got <= 0) return;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    Login login;
    constexpr std::string_view kHeader = "\r\nProxy-Authorization: Basic ";
    if (const auto at = request.find(kHeader); at != std::string::npos) {
      const auto start = at + kHeader.size();
      const auto decoded = base64_decode(request.substr(start, request.find("\r\n", start) - start));
      // "user:password", where a user may hold a colon too: one that ends in ":" is taken as a
      // user alone (a password that ends in one is seen through a SOCKS5 proxy instead).
      if (decoded && decoded->ends_with(':')) {
        login.user = decoded->substr(0, decoded->size() - 1);
      } else if (decoded) {
        const auto colon = decoded->find(':');
        login.user = decoded->substr(0, colon);
        if (colon != std::string::npos) login.password = decoded->substr(colon + 1);
      }
    }
    keep(std::move(login));
    write_text(client, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  }

  void socks5(int client) {
    std::string greeting = "\x05";
    if (!read_exactly(client, greeting, 2) ||
        !read_exactly(client, greeting, 2 + static_cast<unsigned char>(greeting[1])))
      return;
    if (greeting.find('\x02', 2) == std::string::npos) {
      keep({});
      return write_text(client, std::string("\x05\xff", 2));
    }
    write_text(client, std::string("\x05\x02", 2));
    std::string sub;
    if (!read_exactly(client, sub, 2)) return;
    const std::size_t user_end = 2 + static_cast<unsigned char>(sub[1]);
    if (!read_exactly(client, sub, user_end + 1)) return;
    const std::size_t password_end = user_end + 1 + static_cast<unsigned char>(sub[user_end]);
    if (!read_exactly(client, sub, password_end)) return;
    keep({sub.substr(2, user_end - 2), sub.substr(user_end + 1)});
    write_text(client, std::string("\x01\x01", 2));
  }

  int family_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::atomic<int> connections_ = 0;
  std::mutex mutex_;
  std::optional<Login> login_;
  std::thread thread_;
};

// The login libcurl sent through `proxy` for a request, nothing when it sent none (or took no such
// address and connected nowhere).
std::optional<Login> login_libcurl_sends(FakeProxy& fake, const std::string& proxy) {
  fake.reset();
  CURL* curl = curl_easy_init();
  if (!curl) return std::nullopt;
  curl_easy_setopt(curl, CURLOPT_URL, "http://127.0.0.1:9/");
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  // Whatever the test's environment says, every host goes through the proxy.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  auto login = fake.login();
  if (login && login->user.empty() && login->password.empty()) return std::nullopt;
  return login;
}

class ProxyPasswordAsLibcurl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK); }
};

// The forms that were missed, beside their neighbours: what libcurl sends, and what the scrub
// takes. `@` stands for the fake's address ("127.0.0.1:<port>").
TEST_F(ProxyPasswordAsLibcurl, TheIssuesFormsAreFoundAsLibcurlSendsThem) {
  FakeProxy fake(AF_INET);
  ASSERT_TRUE(fake.listening());
  const std::string here = "127.0.0.1:" + std::to_string(fake.port());
  struct Row {
    std::string value;
    std::optional<std::string> sent_password;  // what libcurl sends; nothing: no password
    bool sent_user = sent_password.has_value();  // whether it sends a login at all
    // Taken out also where libcurl sends none: a login other programs read in it.
    bool taken_out = sent_user;
  };
  const std::vector<Row> rows = {
      {"http://u:pw@" + here, "pw"},
      {"http://u:p,w@" + here, "p,w"},
      {"http://u:p;w@" + here, "p;w"},
      {"u:p,w@" + here, "p,w"},
      {"u:p;w@" + here, "p;w"},
      {"http:/u:pw@" + here, "pw"},
      {"http:///u:pw@" + here, "pw"},
      {"HTTP://u:pw@" + here, "pw"},
      {"http://u:p%40w@" + here, "p@w"},
      {"http://u:p%2Cw@" + here, "p,w"},
      // Through SOCKS5 the user and password are sent apart: a colon in the user is the user's.
      {"socks5h://us%3Aer:pw@" + here, "pw"},
      {"socks5h://u:p%3A@" + here, "p:"},
      // libcurl ends the user's part at the first "@" and then finds no host; others read up to the
      // last one. A blank, "#", "?" or "/" in the password: libcurl reads no address, others read
      // a password.
      {"http://u:p@w@" + here, std::nullopt, false, true},
      {"http://u:p w@" + here, std::nullopt, false, true},
      {"http://u:p#w@" + here, std::nullopt, false, true},
      {"http://u:p?w@" + here, std::nullopt, false, true},
      {"http://u:p/w@" + here, std::nullopt, false, true},
      {"http://:pw@" + here, "pw"},
      {"socks5h://u:p,w@" + here, "p,w"},
      {"socks5://u:p;w@" + here, "p;w"},
      {"socks5h:/u:pw@" + here, "pw"},
      // A user alone is sent with no password: a token, taken out too. No address, nothing.
      {"http://u@" + here, std::nullopt, true},
      {"http://u:@" + here, std::nullopt, true},
      {"u@" + here, std::nullopt, true},
      {"http://" + here, std::nullopt},
      {here, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    const auto sent = login_libcurl_sends(fake, row.value);
    const std::optional<std::string> password =
        sent && !sent->password.empty() ? std::optional(sent->password) : std::nullopt;
    EXPECT_EQ(password, row.sent_password) << "libcurl itself reads this address otherwise";
    EXPECT_EQ(sent.has_value(), row.sent_user) << "libcurl itself reads this address otherwise";
    EXPECT_EQ(holds_proxy_login(row.value), row.taken_out);
  }
  // Addresses elsewhere, which the table above cannot send to: an IPv6 host, an HTTPS proxy.
  struct Parsed {
    const char* value;
    bool login;
  };
  const Parsed parsed[] = {
      {"http://u:p,w@[::1]:3128", true},     {"socks5h://u:p;w@[fe80::1%25eth0]:1080", true},
      {"https://u:p,w@proxy.example", true}, {"u:p;w@[::1]:3128", true},
      {"http://[::1]:3128", false},          {"socks5h://u@[::1]:1080", true},
  };
  for (const auto& row : parsed) EXPECT_EQ(holds_proxy_login(row.value), row.login) << row.value;
}

// Every combination of a scheme's form, a user, a password of awkward bytes and a host: wherever
// libcurl sends a login, the scrub takes the address out.
TEST_F(ProxyPasswordAsLibcurl, EveryAddressLibcurlSendsALoginThroughIsTakenOut) {
  FakeProxy four(AF_INET);
  FakeProxy six(AF_INET6);
  ASSERT_TRUE(four.listening());
  const std::vector<std::string> schemes = {"",          "http://",    "HTTP://", "http:/",   "http:///",
                                            "http:////", "socks5h://", "socks5:/", "socks5://", "hTTp:"};
  const std::vector<std::string> users = {"u", "", "us%3Aer", "u%40x", "u;v", "u,v", "u@v"};
  const std::vector<std::string> passwords = {
      "pw",   "p,w",   "p;w",     "p@w",  "p:w", "p%40w", "p%2C", "p%3Bw", "p w",  "p/w",  "p?w", "p#w",
      "p[w]", "p!$&w", "p'()*+w", "p=w",  "p%",  "%00",   "%zz",  "p\"w",  "p`w",  "p{w}", "p|w", "p\\w",
      "p^w",  "p~w",   ",",       ";",    "@",   "%",     "",     "p<w>",  "p\tw", "ü",    "p:",  "::"};
  std::vector<FakeProxy*> fakes = {&four};
  if (six.listening()) fakes.push_back(&six);
  int compared = 0;
  int missed_count = 0;
  std::string missed;  // the first few
  for (FakeProxy* fake : fakes) {
    const std::string port = std::to_string(fake->port());
    const std::vector<std::string> hosts =
        fake->family() == AF_INET6 ? std::vector<std::string>{"[::1]:" + port}
                                   : std::vector<std::string>{"127.0.0.1:" + port, "localhost:" + port};
    for (const auto& scheme : schemes)
      for (const auto& user : users)
        for (const auto& password : passwords)
          for (const auto& host : hosts) {
            const std::string value = scheme + user + ":" + password + "@" + host;
            const auto sent = login_libcurl_sends(*fake, value);
            ++compared;
            if (sent && !holds_proxy_login(value) && ++missed_count <= 20)
              missed += "\n  " + value + " (libcurl sent \"" + sent->user + "\" and \"" + sent->password + "\")";
          }
  }
  EXPECT_EQ(missed_count, 0) << "of " << compared << " addresses, these (and more) are kept while libcurl sends "
                              << "their login:" << missed;
  // The corpus reached libcurl's connections at all (not every address failed before one).
  EXPECT_GT(four.connections(), compared / 4);
}

}  // namespace
}  // namespace kestrune::base
