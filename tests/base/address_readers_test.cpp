// A login in an address as each program that reads addresses reads it: libcurl (as an address and
// as a proxy's, in-process), Python's urllib.parse.urlsplit, the URL standard's parser (Node.js's
// URL) and libpq's PQconninfoParse. Every address of a generated corpus in which any of them finds
// a password is taken out of the environment, and any in which one finds a user or a password is
// taken out as a proxy's; neither shows in an error text that repeats the address. Values no
// reader takes for an address with a login stay as they are.
#include <libpq-fe.h>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/address_user_info.h"
#include "base/proxy_environment.h"
#include "process/child_process.h"
#include "process/secret_env.h"

namespace kestrune::base {
namespace {

using nlohmann::json;

// What one reader found: the user and the password, either empty where it found none.
struct Login {
  std::string user;
  std::string password;
};

// libcurl's reading of an address, as any address (the scheme as written, none guessed).
Login libcurl_reading(const std::string& value) {
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  Login login;
  if (curl_url_set(url.get(), CURLUPART_URL, value.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return login;
  for (const auto& [part, into] : {std::pair{CURLUPART_USER, &login.user}, std::pair{CURLUPART_PASSWORD, &login.password}}) {
    char* text = nullptr;
    if (curl_url_get(url.get(), part, &text, 0) == CURLUE_OK && text) *into = text;
    curl_free(text);
  }
  return login;
}

// libcurl's reading of a proxy's address.
Login libcurl_proxy_reading(const std::string& value) {
  const auto address = read_proxy_address(value);
  if (!address) return {};
  return {address->user.value_or(""), address->password.value_or("")};
}

// libpq reads "postgresql://" addresses only: the address with that scheme in place of its own.
Login libpq_reading(const std::string& value, std::size_t scheme_length) {
  const std::string address = "postgresql" + value.substr(scheme_length);
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(address.c_str(), &error);
  PQfreemem(error);
  Login login;
  if (!options) return login;
  for (const PQconninfoOption* option = options; option->keyword; ++option) {
    if (!option->val) continue;
    if (std::string_view(option->keyword) == "user") login.user = option->val;
    if (std::string_view(option->keyword) == "password") login.password = option->val;
  }
  PQconninfoFree(options);
  return login;
}

// The readings of a program that reads one address a line and writes one JSON line each:
// [user, password], null parts or a null line where it found none.
std::vector<Login> program_readings(const std::string& program, const std::vector<std::string>& args,
                                    const std::vector<std::string>& values) {
  process::RunOptions options;
  for (const auto& value : values) options.stdin_text = options.stdin_text.value_or("") + value + "\n";
  auto ran = process::run(program, args, options);
  EXPECT_TRUE(ran && ran->succeeded()) << program << ": " << (ran ? ran->err.bytes : ran.error());
  std::vector<Login> readings;
  if (!ran) return readings;
  std::string_view out = ran->out.bytes;
  for (auto end = out.find('\n'); end != std::string_view::npos; end = out.find('\n')) {
    const json line = json::parse(out.substr(0, end));
    out.remove_prefix(end + 1);
    Login login;
    if (line.is_array()) {
      if (line[0].is_string()) login.user = line[0].get<std::string>();
      if (line[1].is_string()) login.password = line[1].get<std::string>();
    }
    readings.push_back(std::move(login));
  }
  EXPECT_EQ(readings.size(), values.size()) << program;
  readings.resize(values.size());
  return readings;
}

constexpr const char* kUrllib =
    "import json, sys\n"
    "from urllib.parse import urlsplit\n"
    "for line in sys.stdin.read().split('\\n')[:-1]:\n"
    "    try:\n"
    "        parts = urlsplit(line)\n"
    "        print(json.dumps([parts.username, parts.password]))\n"
    "    except ValueError:\n"
    "        print('null')\n";

// How urllib reads a proxy from the environment (its proxy handler's own reading).
constexpr const char* kUrllibProxy =
    "import json, sys\n"
    "from urllib.request import _parse_proxy\n"
    "for line in sys.stdin.read().split('\\n')[:-1]:\n"
    "    try:\n"
    "        _, user, password, _ = _parse_proxy(line)\n"
    "        print(json.dumps([user, password]))\n"
    "    except ValueError:\n"
    "        print('null')\n";

constexpr const char* kWhatwg =
    "const lines = require('fs').readFileSync(0, 'utf8').split('\\n'); lines.pop();\n"
    "for (const line of lines) {\n"
    "  let reading = null;\n"
    "  try { const url = new URL(line); reading = [url.username, url.password]; } catch {}\n"
    "  console.log(JSON.stringify(reading));\n"
    "}\n";

// One address of the corpus: written with marker pieces ("Uk3" in every user, "Pq7" and "Zr4" in
// every password) that no host, path or scheme holds.
struct Address {
  std::string value;
  std::size_t scheme_length;  // 0: none
};

std::vector<Address> corpus() {
  const std::vector<std::string> schemes = {"http://", "postgresql://", "socks5h://", "redis://",
                                            "HTTP:/",  "http:",         "https:///", ""};
  const std::vector<std::string> users = {"Uk3", "", "Uk3%3AVb5", "Uk3@Vb5", "Uk3 Vb5", "Uk3#Vb5"};
  // Nothing after the user; an empty password; then passwords with each awkward byte.
  const std::vector<std::optional<std::string>> passwords = {
      std::nullopt, "",         "Pq7",      "Pq7#Zr4",   "Pq7?Zr4",   "Pq7/Zr4", "Pq7 Zr4", "Pq7@Zr4",
      "Pq7:Zr4",    "Pq7%40Zr4", "Pq7%2FZr4", "Pq7;Zr4", "Pq7,Zr4",   "Pq7\\Zr4", "Pq7\tZr4", "/Pq7Zr4",
      "12/Pq7Zr4"};
  const std::vector<std::string> hosts = {"db.example", "db.example:5432", "[::1]:5432", "10.0.0.1"};
  const std::vector<std::string> tails = {"", "/app", "/app?sslmode=require#top"};
  std::vector<Address> addresses;
  for (const auto& scheme : schemes)
    for (const auto& user : users)
      for (const auto& password : passwords)
        for (const auto& host : hosts)
          for (const auto& tail : tails) {
            if (user.empty() && !password) continue;  // no user information at all
            const std::string user_info = user + (password ? ":" + *password : "");
            const std::size_t scheme_length = scheme.empty() ? 0 : scheme.find(':');
            addresses.push_back({scheme + user_info + "@" + host + tail, scheme_length});
          }
  // The forms first seen, and a value in which the scheme is not the first word.
  for (const char* value : {"postgresql://app:pa#ssPq7@db/app", "http://u:pa ssPq7@h", "http://KEYUk3:@proxy",
                            "http://Uk3:SECRETPq7@x@proxy.example:3128", "http://Uk3:12/34Pq7@proxy:3128"})
    addresses.push_back({value, std::string_view(value).find(':')});
  return addresses;
}

// The marker pieces any reader found in a login: what an error text must not show.
std::vector<std::string_view> markers_found(const std::vector<Login>& readings) {
  std::vector<std::string_view> found;
  for (const std::string_view marker : {"Uk3", "Pq7", "Zr4"}) {
    for (const auto& login : readings)
      if (login.user.find(marker) != std::string::npos || login.password.find(marker) != std::string::npos) {
        found.push_back(marker);
        break;
      }
  }
  return found;
}

bool shows_any(std::string_view text, const std::vector<std::string_view>& markers) {
  for (const auto marker : markers)
    if (text.find(marker) != std::string_view::npos) return true;
  return false;
}

class AddressReaders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK); }
};

TEST_F(AddressReaders, EveryLoginAReaderFindsIsTakenOutAndHidden) {
  const auto addresses = corpus();
  std::vector<std::string> values;
  for (const auto& address : addresses) values.push_back(address.value);
  const auto urllib = program_readings("python3", {"-c", kUrllib}, values);
  const auto whatwg = program_readings("node", {"-e", kWhatwg}, values);
  const auto urllib_proxy = program_readings("python3", {"-c", kUrllibProxy}, values);
  ASSERT_EQ(urllib.size(), values.size());
  ASSERT_EQ(whatwg.size(), values.size());
  ASSERT_EQ(urllib_proxy.size(), values.size());

  int passwords_found = 0;
  int missed = 0;
  std::string first_missed;
  const auto miss = [&](const std::string& value, const std::string& what) {
    if (++missed <= 20) first_missed += "\n  " + value + ": " + what;
  };
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const auto& [value, scheme_length] = addresses[i];
    std::vector<std::pair<const char*, Login>> readings = {
        {"libcurl", libcurl_reading(value)}, {"urllib", urllib[i]}, {"URL standard", whatwg[i]}};
    if (scheme_length > 0) readings.emplace_back("libpq", libpq_reading(value, scheme_length));
    readings.emplace_back("libcurl's proxy", libcurl_proxy_reading(value));
    readings.emplace_back("urllib's proxy", urllib_proxy[i]);
    std::string password_reader;
    std::string login_reader;
    std::vector<Login> logins;
    for (const auto& [reader, login] : readings) {
      logins.push_back(login);
      // A proxy's reading guesses a scheme where the value names none: no address elsewhere.
      if (!login.password.empty() && password_reader.empty() && !std::string_view(reader).ends_with("'s proxy"))
        password_reader = reader;
      if ((!login.user.empty() || !login.password.empty()) && login_reader.empty()) login_reader = reader;
    }
    if (!password_reader.empty()) {
      ++passwords_found;
      if (!holds_url_password(value)) miss(value, password_reader + " reads a password; the address stays");
    }
    if (login_reader.empty()) continue;
    // urllib's proxy reading is a proxy's only: other addresses stay read as the others read them
    // ("https://host:8080/a/u@b" has no user), and an error text is masked by the proxy itself.
    const auto markers = markers_found(logins);
    logins.pop_back();
    const auto address_markers = markers_found(logins);
    if (!holds_proxy_login(value)) miss(value, login_reader + " reads a login; the proxy stays");
    if (shows_any(masked_proxy_address(value), markers))
      miss(value, "the proxy shows its login: " + masked_proxy_address(value));
    const std::string proxy_error = hide_logins("Unsupported proxy syntax in '" + value + "'", value);
    if (shows_any(proxy_error, markers)) miss(value, "the proxy's error text shows its login: " + proxy_error);
    if (scheme_length == 0) continue;
    // As libcurl quotes an address in its error, and bare where it holds no blank.
    const std::string quoted = hide_address_user_info("Unsupported proxy syntax in '" + value + "'");
    if (shows_any(quoted, address_markers)) miss(value, "an error text shows the login: " + quoted);
    if (value.find_first_of(" \t") == std::string::npos && shows_any(hide_address_user_info(value), address_markers))
      miss(value, "the address shows its login: " + hide_address_user_info(value));
  }
  EXPECT_EQ(missed, 0) << "of " << addresses.size() << " addresses, these (and more):" << first_missed;
  // The readers read the corpus at all.
  EXPECT_GT(passwords_found, static_cast<int>(addresses.size()) / 3);
}

// E-mail addresses and a path's "@": no reader takes a login from them, and none leaves or is
// masked (but that libcurl takes a proxy's bare "a@b.c" for user "a": a proxy's token).
TEST_F(AddressReaders, ValuesWithoutALoginStay) {
  const std::vector<std::string> values = {
      "ops@example.com",
      "mailto:ops@example.com",
      "Ops <ops@example.com>",
      "https://registry.example/@scope/pkg",
      "https://registry.example:8443/@scope",
      "https://calendar.example/ical/ops@example.com/basic.ics",
      "http://host.example/?q=a:b@c",
      "git@github.com:owner/repo.git",
      "see https://host.example then write to ops@example.com",
      "'https://host.example' or ops@example.com",
      "http://[::1]:8080/u@v",
  };
  const auto urllib = program_readings("python3", {"-c", kUrllib}, values);
  const auto whatwg = program_readings("node", {"-e", kWhatwg}, values);
  ASSERT_EQ(urllib.size(), values.size());
  ASSERT_EQ(whatwg.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string& value = values[i];
    SCOPED_TRACE(value);
    for (const Login& login : {libcurl_reading(value), urllib[i], whatwg[i]})
      EXPECT_TRUE(login.user.empty() && login.password.empty()) << "a reader takes a login: " << login.user;
    EXPECT_FALSE(holds_url_password(value));
    EXPECT_EQ(hide_address_user_info(value), value);
  }
}

// libpq's "keyword=value" settings and an address's query: every value libpq reads a password
// from leaves the environment, whatever character the password starts with; a setting libpq
// reads none from stays, as other connection strings' empty passwords do.
TEST_F(AddressReaders, LibpqsPasswordsLeaveWhateverTheyStartWith) {
  const std::vector<std::string> values = {
      "host=db password=;Xy9",        "host=db password=,Xy9 port=5432", "password=?Xy9",
      "host=db password=&Xy9",        "host=db password = ;Xy9",         "host=db password='; x'",
      "host=db password=Xy9",         "postgresql://db/app?password=;Xy9", "postgresql://db/app?user=a&password=,Xy9",
      "postgresql://db/app?password=?Xy9", "postgresql://db/app?password=&sslmode=require",
      "host=db user=app",                "Server=db;Password=;Database=app",
      // Parted by libpq's other blanks, as a YAML block's value is.
      "host=db\npassword=Xy9",          "host=db\r\npassword=Xy9",          "host=db\fpassword=Xy9",
      "host=db\vpassword=;Xy9",         "host=db password\n=\nXy9",       "host=db\npassword=",
  };
  for (const auto& value : values) {
    SCOPED_TRACE(value);
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(value.c_str(), &error);
    PQfreemem(error);
    std::string password;
    for (const PQconninfoOption* option = options; option && option->keyword; ++option)
      if (option->val && std::string_view(option->keyword) == "password") password = option->val;
    PQconninfoFree(options);
    process::RunOptions scrubbed;
    ::setenv("KESTRUNE_TEST_CONNINFO", value.c_str(), 1);
    process::without_secrets(scrubbed);
    ::unsetenv("KESTRUNE_TEST_CONNINFO");
    const bool taken_out = std::ranges::any_of(scrubbed.env, [](const auto& entry) {
      return entry.name == "KESTRUNE_TEST_CONNINFO" && !entry.value;
    });
    EXPECT_EQ(taken_out, !password.empty()) << "libpq reads the password '" << password << "'";
  }
}

}  // namespace
}  // namespace kestrune::base
