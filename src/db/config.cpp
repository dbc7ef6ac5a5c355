#include "db/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::db {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

std::expected<std::optional<std::string>, std::string> optional_text(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::optional<std::string>{};
  if (!found->is_string()) return std::unexpected(std::string("`") + key + "` is not text");
  return std::optional<std::string>(found->get<std::string>());
}

std::expected<std::string, std::string> required_text(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end()) return std::unexpected(std::string("missing field `") + key + "`");
  if (!found->is_string()) return std::unexpected(std::string("`") + key + "` is not text");
  return found->get<std::string>();
}

std::expected<ExternalAuth, std::string> parse_auth(const json& value) {
  if (!value.is_object()) return std::unexpected("`external_auth` is not an object");
  auto type = required_text(value, "type");
  if (!type) return std::unexpected(type.error());
  if (*type == "none") return AuthNone{};
  if (*type == "credentials") {
    auto username = required_text(value, "username");
    if (!username) return std::unexpected(username.error());
    auto password = required_text(value, "password");
    if (!password) return std::unexpected(password.error());
    return AuthCredentials{*username, *password};
  }
  if (*type == "jwt") {
    auto token = required_text(value, "token");
    if (!token) return std::unexpected(token.error());
    return AuthJwt{*token};
  }
  return std::unexpected("unknown variant `" + *type + "`");
}

// Writes `text` beside `target` and renames it into place, so that a crash never leaves half
// a file; the file is created readable and writable by its owner only.
std::expected<void, std::string> write_private_file(const std::filesystem::path& target, const std::string& text) {
  const std::string temporary = target.string() + ".tmp-" + std::to_string(::getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  auto fail = [&](int error) -> std::unexpected<std::string> {
    ::close(fd);
    ::unlink(temporary.c_str());
    return std::unexpected(std::string(std::strerror(error)));
  };
  if (::fchmod(fd, 0600) != 0) return fail(errno);
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(std::string(std::strerror(error)));
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(std::string(std::strerror(error)));
  }
  return {};
}

}  // namespace

const char* ExternalAuth::type_name() const {
  switch (index()) {
    case 1:
      return "credentials";
    case 2:
      return "jwt";
    default:
      return "none";
  }
}

std::expected<DbConfig, std::string> parse_db_config(std::string_view text) {
  // The JSON library keeps the last of two equal keys; the file's rules refuse them.
  std::vector<std::set<std::string>> keys;
  std::optional<std::string> duplicate;
  json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) keys.emplace_back();
    if (event == json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
    if (event == json::parse_event_t::key && !keys.empty() && !keys.back().insert(parsed.get<std::string>()).second) {
      duplicate = parsed.get<std::string>();
    }
    return true;
  };
  json root = json::parse(text, watch, /*allow_exceptions=*/false);
  if (root.is_discarded()) return std::unexpected("not one JSON object");
  if (duplicate) return std::unexpected("duplicate field `" + *duplicate + "`");
  if (!root.is_object()) return std::unexpected("not a JSON object");

  DbConfig config;
  auto mode = required_text(root, "mode");
  if (!mode) return std::unexpected(mode.error());
  if (*mode == "embedded") {
    config.mode = DbMode::embedded;
  } else if (*mode == "external") {
    config.mode = DbMode::external;
  } else {
    return std::unexpected("unknown variant `" + *mode + "`");
  }
  auto url = optional_text(root, "external_url");
  if (!url) return std::unexpected(url.error());
  config.external_url = *url;
  auto ns = optional_text(root, "external_namespace");
  if (!ns) return std::unexpected(ns.error());
  config.external_namespace = *ns;
  if (auto auth = root.find("external_auth"); auth != root.end()) {
    auto parsed = parse_auth(*auth);
    if (!parsed) return std::unexpected(parsed.error());
    config.external_auth = *parsed;
  }
  return config;
}

std::string db_config_text(const DbConfig& config) {
  ordered_json auth;
  auth["type"] = config.external_auth.type_name();
  if (const auto* credentials = std::get_if<AuthCredentials>(&config.external_auth)) {
    auth["username"] = credentials->username;
    auth["password"] = credentials->password;
  } else if (const auto* jwt = std::get_if<AuthJwt>(&config.external_auth)) {
    auth["token"] = jwt->token;
  }
  ordered_json root;
  root["mode"] = config.mode == DbMode::external ? "external" : "embedded";
  root["external_url"] = config.external_url ? ordered_json(*config.external_url) : ordered_json(nullptr);
  root["external_namespace"] = config.external_namespace ? ordered_json(*config.external_namespace) : ordered_json(nullptr);
  root["external_auth"] = std::move(auth);
  return root.dump(2, ' ', false, json::error_handler_t::replace);
}

DbConfig load_db_config(const std::filesystem::path& data_dir) {
  std::ifstream file(data_dir / kDbConfigFile, std::ios::binary);
  if (!file) return DbConfig{};
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return DbConfig{};
  auto config = parse_db_config(text.str());
  return config ? *config : DbConfig{};
}

std::expected<void, std::string> save_db_config(const std::filesystem::path& data_dir, const DbConfig& config) {
  const auto target = data_dir / kDbConfigFile;
  std::error_code error;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
  if (error) return std::unexpected("mkdir: " + error.message());
  std::string text;
  try {
    text = db_config_text(config);
  } catch (const std::exception& e) {
    return std::unexpected(std::string("serialize: ") + e.what());
  }
  if (auto written = write_private_file(target, text); !written) return std::unexpected("write: " + written.error());
  return {};
}

}  // namespace kestrune::db
