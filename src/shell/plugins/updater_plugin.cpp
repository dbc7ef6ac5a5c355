/*
 * Finds, downloads and installs a new version of the application. A check asks the endpoints in
 * turn for a manifest and files an acceptable newer one under a number. Download takes that
 * number, fetches the bytes into memory and keeps them there only once their signature verifies;
 * install writes such kept bytes over the program. Commands run as background tasks that copy the
 * settings and the pending entry under the plugin's lock and release it before network or disk
 * work. The steps can be called one by one, but only in that order.
 */
#include "shell/plugins/updater_plugin.h"

#include <curl/curl.h>
#include <spdlog/spdlog.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>

#include "base/address_user_info.h"
#include "base/proxy_environment.h"
#include "runtime/task_pool.h"
#include "shell/app_handle.h"
#include "shell/plugins/atomic_file.h"
#include "shell/plugins/minisign.h"
#include "shell/plugins/os_plugin.h"
#include "shell/plugins/plugin_support.h"

namespace kestrune::shell::plugins {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string default_target() {
  utsname names{};
  return "linux-" + (::uname(&names) == 0 ? normalized_arch(names.machine) : std::string("unknown"));
}

bool allowed_scheme(std::string_view url, bool insecure) {
  return url.starts_with("https://") || (insecure && url.starts_with("http://"));
}

// Limits and callbacks of one request. check and download fill it by position, so the order of the
// fields matters. The callbacks may be empty, but max_bytes must be set: with 0, a body of even
// one byte is too large.
struct Fetch {
  std::size_t max_bytes = 0;
  std::chrono::seconds timeout{60};
  bool insecure = false;
  std::function<void(std::optional<std::uint64_t> length)> on_start;
  std::function<void(std::size_t chunk)> on_chunk;
};

// What the write callback shares with fetch. Both pointers are borrowed from fetch and stay valid
// for the whole transfer.
struct FetchState {
  const Fetch* fetch = nullptr;
  CURL* curl = nullptr;
  std::string body;
  bool started = false;
  bool too_large = false;
};

// libcurl's write callback, run for each piece of the body. Returning a count other than the one
// given makes libcurl stop with a write error.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<FetchState*>(user);
  std::size_t bytes = size * count;
  // The headers are in by the first piece, so the length is known here if the server sent one; -1
  // means unknown and is passed on as nothing.
  if (!state->started) {
    state->started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(state->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (state->fetch->on_start) {
      state->fetch->on_start(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
    }
  }
  // Tested before appending, so the body never grows past the limit: with 10 allowed and 8 held, a
  // piece of 4 makes 12 and ends the transfer.
  if (state->body.size() + bytes > state->fetch->max_bytes) {
    state->too_large = true;
    return 0;  // ends the transfer
  }
  state->body.append(data, bytes);
  if (state->fetch->on_chunk) state->fetch->on_chunk(bytes);
  return bytes;
}

std::expected<std::string, std::string> fetch(const std::string& url, const Fetch& options) {
  static std::once_flag init;
  // The global setup must run before the first handle is made, and several update tasks may get
  // here at the same time.
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  // The address as error texts show it: without the login it may hold.
  const std::string shown = base::hide_address_user_info(url);
  if (!allowed_scheme(url, options.insecure)) return std::unexpected(shown + " does not use https");

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return std::unexpected("cannot start an HTTP request");
  FetchState state;
  state.fetch = &options;
  state.curl = curl.get();
  const char* protocols = options.insecure ? "http,https" : "https";
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, protocols);
  // Redirects obey the same list, so an https address cannot lead on to plain http unless insecure
  // transport is allowed.
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 15L);
  // Limits the whole transfer, not the idle time, so a large download must finish within it too.
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, static_cast<long>(options.timeout.count()));
  // Needed in a program with several threads: otherwise libcurl may use signals for timeouts.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "Kestrune-updater");
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &state);
  // A proxy with a password left the environment at start, where libcurl would look for it.
  if (auto proxy = base::proxy_for_scheme(url.substr(0, url.find("://"))); proxy && proxy->hidden) {
    curl_easy_setopt(curl.get(), CURLOPT_PROXY, proxy->value.c_str());
    if (auto hosts = base::no_proxy_hosts()) curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, hosts->c_str());
  }
  CURLcode result = curl_easy_perform(curl.get());
  // Asked before the curl result, because the stop in the callback shows up there only as a write
  // error.
  if (state.too_large) return std::unexpected(shown + " answered more than " + std::to_string(options.max_bytes) + " bytes");
  if (result != CURLE_OK) return std::unexpected(shown + ": " + curl_easy_strerror(result));
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  // An error page is a successful transfer for libcurl, so the status needs its own test; the
  // callbacks may have run by then.
  if (status < 200 || status >= 300) return std::unexpected(shown + " answered HTTP " + std::to_string(status));
  return std::move(state.body);
}

// A value of the wrong type counts as absent, unlike in Arguments, where it is an error.
std::optional<std::string> optional_text(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// A page channel arrives as "__CHANNEL__:<id>" (how the page's bridge writes one) or as the
// bare number.
std::optional<std::uint32_t> channel_id(const json& value) {
  std::uint64_t id = 0;
  if (is_unsigned(value)) {
    id = value.get<std::uint64_t>();
  } else if (value.is_string() && value.get<std::string>().starts_with("__CHANNEL__:")) {
    // "__CHANNEL__:42" has a 12-character prefix and gives 42. The number must fill the rest:
    // "42x", "-1" and an empty rest are refused.
    std::string digits = value.get<std::string>().substr(12);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // The result is 32 bits wide; 4294967296 is refused instead of wrapping to 0.
  if (id > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(id);
}

// The signature's trusted comment is genuine and names the manifest's version.
std::expected<void, std::string> signed_for_version(const minisign::PublicKey& key,
                                                    const minisign::Signature& signature,
                                                    const std::string& version) {
  // The comment's own signature comes first: until it holds, the version named in the comment
  // means nothing. The version test then ties the signature to the manifest, which could otherwise
  // announce 2.0.0 with the signature of 1.0.0. Error texts begin with "signature" because the
  // callers put their own words in front.
  if (auto genuine = minisign::verify_trusted_comment(key, signature); !genuine) {
    return std::unexpected("signature is not valid: " + genuine.error());
  }
  if (!trusted_comment_names_version(signature.trusted_comment, version)) {
    return std::unexpected("signature does not name version " + version);
  }
  return {};
}

// Characters that can continue a version or a word next to it; an underscore or a space ends one.
bool version_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+';
}

// An update offered by check. verified_bytes stays empty until download has verified the file, and
// install refuses an entry without it.
struct PendingUpdate {
  UpdateManifest manifest;
  std::optional<std::string> verified_bytes;
};

// Must be owned by a shared_ptr: handle calls shared_from_this so that a running task keeps the
// plugin alive.
class UpdaterPlugin : public Plugin, public std::enable_shared_from_this<UpdaterPlugin> {
 public:
  explicit UpdaterPlugin(std::optional<UpdaterSettings> settings) : settings_(std::move(settings)) {}

  std::string_view name() const override { return "updater"; }

  void setup(AppHandle& app) override {
    std::lock_guard lock(mutex_);
    // Settings passed to the constructor win over the application's configuration. A failed read
    // does not stop the start: the reason is kept, and run answers it to every command.
    if (!settings_) {
      auto entry = app.context().plugin_settings.find("updater");
      auto read = UpdaterSettings::from_json(entry == app.context().plugin_settings.end() ? json::object() : *entry);
      if (read) {
        settings_ = std::move(*read);
      } else {
        settings_error_ = read.error();
        spdlog::error("[updater] {}", read.error());
      }
    }
    if (settings_) {
      if (!settings_->current_version) settings_->current_version = app.context().version;
      if (settings_->target.empty()) settings_->target = default_target();
    }
  }

  bool handle(std::string_view command, Call& call) override {
    if (command != "check" && command != "download" && command != "install" &&
        command != "download_and_install") {
      return false;
    }
    // The task owns the call and a copy of the command, since it may outlive this function and
    // answers later.
    runtime::spawn([self = shared_from_this(), command = std::string(command),
                    call = std::move(call)]() mutable { self->run(command, call); },
                   "updater " + std::string(command));
    return true;
  }

 private:
  void run(const std::string& command, Call& call) {
    std::optional<UpdaterSettings> settings;
    {
      std::lock_guard lock(mutex_);
      settings = settings_;
    }
    if (!settings) return answer_error(call, "the updater is not configured: " + settings_error_);
    if (command == "check") return check(*settings, call);

    Arguments args(command, arguments(call));
    auto rid = args.unsigned_number("rid");
    if (!rid) return answer_error(call, rid.error());
    std::optional<std::uint32_t> channel;
    // No onEvent means no progress events; one that is not a channel is an error before anything
    // is downloaded.
    if (const json* on_event = args.value("onEvent")) {
      channel = channel_id(*on_event);
      if (!channel) return answer_error(call, args.wrong_type("onEvent", "a channel"));
    }
    // download_and_install passes through both steps, and a failed download ends it before
    // install.
    if (command == "download" || command == "download_and_install") {
      if (auto done = download(*settings, *rid, call, channel); !done) return answer_error(call, done.error());
    }
    if (command == "install" || command == "download_and_install") {
      if (auto done = install(*settings, *rid); !done) return answer_error(call, done.error());
    }
    answer_value(call, nullptr);
  }

  void check(const UpdaterSettings& settings, Call& call) {
    auto key = minisign::parse_public_key(settings.pubkey);
    if (!key) return answer_error(call, "the updater's public key is not usable: " + key.error());
    auto current = base::parse_semver(settings.current_version.value_or("0.0.0"));
    if (!current) return answer_error(call, "the application's version is not a semantic version");

    std::string last_error = "no update endpoint is configured";
    // An endpoint that fails or sends a bad manifest is skipped, but the first one with a readable
    // manifest decides: what follows answers the call and asks no other.
    for (const auto& endpoint : settings.endpoints) {
      Fetch options{settings.max_manifest_bytes, settings.timeout,
                    settings.dangerous_insecure_transport_protocol, nullptr, nullptr};
      auto body = fetch(endpoint, options);
      if (!body) {
        last_error = body.error();
        spdlog::warn("[updater] {}", last_error);
        continue;
      }
      auto manifest = parse_update_manifest(*body, settings.target);
      if (!manifest) {
        last_error = base::hide_address_user_info(endpoint) + ": " + manifest.error();
        spdlog::warn("[updater] {}", last_error);
        continue;
      }
      // Equal counts as up to date: at 1.2.0, manifests for 1.2.0 and 1.1.9 both answer null.
      if (manifest->version <= *current) return answer_value(call, nullptr);

      // Refuse a manifest whose signature could never verify before offering it.
      auto signature = minisign::parse_signature(manifest->signature);
      if (!signature) return answer_error(call, "the update manifest's signature is not valid: " + signature.error());
      if (signature->key_id != key->key_id) {
        return answer_error(call, "the update manifest's signature was not made with the updater's key");
      }
      if (auto vouched = signed_for_version(*key, *signature, manifest->version_text); !vouched) {
        return answer_error(call, "the update manifest's " + vouched.error());
      }
      if (!allowed_scheme(manifest->url, settings.dangerous_insecure_transport_protocol)) {
        return answer_error(call, "the update's download address does not use https");
      }
      // Built before the manifest is moved into pending_, because it copies from it.
      json answer = {{"currentVersion", *settings.current_version},
                     {"version", manifest->version_text},
                     {"date", manifest->pub_date ? json(*manifest->pub_date) : json(nullptr)},
                     {"body", manifest->notes ? json(*manifest->notes) : json(nullptr)},
                     {"rawJson", manifest->raw}};
      std::lock_guard lock(mutex_);
      std::uint64_t rid = next_rid_++;
      pending_[rid] = PendingUpdate{std::move(*manifest), std::nullopt};
      answer["rid"] = rid;
      spdlog::info("[updater] version {} is available", answer["version"].get<std::string>());
      return answer_value(call, answer);
    }
    answer_error(call, "Update check failed: no endpoint gave a valid update manifest (" + last_error + ")");
  }

  std::expected<void, std::string> download(const UpdaterSettings& settings, std::uint64_t rid,
                                            Call& call, std::optional<std::uint32_t> channel) {
    UpdateManifest manifest;
    {
      // The manifest is copied, since the lock must not be held for the length of a download.
      std::lock_guard lock(mutex_);
      auto found = pending_.find(rid);
      if (found == pending_.end()) return std::unexpected("no update with resource id " + std::to_string(rid));
      manifest = found->second.manifest;
    }
    auto key = minisign::parse_public_key(settings.pubkey);
    if (!key) return std::unexpected("the updater's public key is not usable: " + key.error());
    auto signature = minisign::parse_signature(manifest.signature);
    if (!signature) return std::unexpected("the update's signature is not valid: " + signature.error());

    auto app = call.app;
    auto send = [&](const json& event) {
      if (channel) app->send_to_channel(*channel, event.dump());
    };
    Fetch options{settings.max_download_bytes, settings.timeout,
                  settings.dangerous_insecure_transport_protocol,
                  [&](std::optional<std::uint64_t> length) {
                    send({{"event", "Started"},
                          {"data", {{"contentLength", length ? json(*length) : json(nullptr)}}}});
                  },
                  [&](std::size_t chunk) {
                    send({{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
                  }};
    // Repeated from check and done before the request, so a mismatch costs no download.
    if (auto vouched = signed_for_version(*key, *signature, manifest.version_text); !vouched) {
      return std::unexpected("the update's " + vouched.error() + "; nothing was installed");
    }
    auto bytes = fetch(manifest.url, options);
    if (!bytes) return std::unexpected("the update could not be downloaded: " + bytes.error());
    // The signature covers the whole file, so it can be tested only when all bytes are here. Bytes
    // that fail are dropped and stay out of pending_.
    if (auto valid = minisign::verify(*key, *signature, *bytes); !valid) {
      spdlog::error("[updater] refused version {}: {}", manifest.version_text, valid.error());
      return std::unexpected("the update's signature is not valid: " + valid.error() + "; nothing was installed");
    }
    // Sent only after verification: a page that saw Progress but no Finished gets the reason as
    // the call's error.
    send({{"event", "Finished"}});
    std::lock_guard lock(mutex_);
    // Finds the entry read above, because nothing erases from pending_; if entries were erased,
    // this would create an empty one.
    pending_[rid].verified_bytes = std::move(*bytes);
    return {};
  }

  std::expected<void, std::string> install(const UpdaterSettings& settings, std::uint64_t rid) {
    std::string bytes;
    std::string version;
    {
      std::lock_guard lock(mutex_);
      auto found = pending_.find(rid);
      if (found == pending_.end()) return std::unexpected("no update with resource id " + std::to_string(rid));
      if (!found->second.verified_bytes) return std::unexpected("the update has not been downloaded and verified");
      bytes = *found->second.verified_bytes;
      version = found->second.manifest.version_text;
    }
    fs::path target;
    // A configured path comes first. Inside an AppImage, /proc/self/exe points into the mounted
    // image, so the image file named by APPIMAGE is the one to replace; a relative value there is
    // ignored. Otherwise it is the running program's own file.
    if (settings.install_path) {
      target = *settings.install_path;
    } else if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage == '/') {
      target = appimage;
    } else {
      std::error_code error;
      target = fs::read_symlink("/proc/self/exe", error);
      if (error) return std::unexpected("cannot find the program to replace: " + error.message());
    }
    using fs::perms;
    // Mode 0755, because the new file must be executable like the one it replaces. The running
    // process is not restarted here.
    auto written = write_file_atomically(target, bytes,
                                         perms::owner_all | perms::group_read | perms::group_exec |
                                             perms::others_read | perms::others_exec);
    if (!written) return std::unexpected("cannot install the update: " + written.error());
    spdlog::info("[updater] installed version {} at {}", version, target.string());
    return {};
  }

  // Guards the settings, the numbering and the pending updates against tasks that run at the same
  // time.
  std::mutex mutex_;
  std::optional<UpdaterSettings> settings_;
  std::string settings_error_;
  std::uint64_t next_rid_ = 1;
  std::map<std::uint64_t, PendingUpdate> pending_;
};

}  // namespace

// Only the key is required. Without endpoints the list is empty, which check reports later; a
// present field of the wrong type is an error here. The key's own format is tested in check and
// download.
std::expected<UpdaterSettings, std::string> UpdaterSettings::from_json(const json& settings) {
  if (!settings.is_object()) return std::unexpected("the updater settings are not an object");
  UpdaterSettings out;
  auto pubkey = settings.find("pubkey");
  if (pubkey == settings.end() || !pubkey->is_string()) {
    return std::unexpected("the updater settings have no public key (\"pubkey\")");
  }
  out.pubkey = pubkey->get<std::string>();
  if (auto endpoints = settings.find("endpoints"); endpoints != settings.end()) {
    if (!endpoints->is_array()) return std::unexpected("the updater's \"endpoints\" are not a list");
    for (const auto& endpoint : *endpoints) {
      if (!endpoint.is_string()) return std::unexpected("an updater endpoint is not a text");
      out.endpoints.push_back(endpoint.get<std::string>());
    }
  }
  if (auto insecure = settings.find("dangerousInsecureTransportProtocol"); insecure != settings.end()) {
    if (!insecure->is_boolean()) return std::unexpected("\"dangerousInsecureTransportProtocol\" is not a boolean");
    out.dangerous_insecure_transport_protocol = insecure->get<bool>();
  }
  return out;
}

std::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view text,
                                                                 std::string_view target) {
  json raw = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!raw.is_object()) return std::unexpected("the update manifest is not a JSON object");
  UpdateManifest manifest;
  auto version = optional_text(raw, "version");
  if (!version) return std::unexpected("the update manifest has no \"version\"");
  std::string_view bare = *version;
  // One leading v is dropped, so v1.2.3 is kept as 1.2.3. version_text must stay bare, because the
  // comment test strips the v on the comment's side only.
  if (bare.starts_with('v')) bare.remove_prefix(1);
  auto parsed = base::parse_semver(bare);
  if (!parsed) return std::unexpected("the update manifest's version is not valid: " + parsed.error());
  manifest.version = std::move(*parsed);
  manifest.version_text = std::string(bare);
  manifest.notes = optional_text(raw, "notes");
  manifest.pub_date = optional_text(raw, "pub_date");

  auto platforms = raw.find("platforms");
  if (platforms == raw.end() || !platforms->is_object()) {
    return std::unexpected("the update manifest has no \"platforms\"");
  }
  auto platform = platforms->find(std::string(target));
  if (platform == platforms->end() || !platform->is_object()) {
    return std::unexpected("the update manifest has no entry for " + std::string(target));
  }
  auto url = optional_text(*platform, "url");
  if (!url || url->empty()) return std::unexpected("the update manifest's entry has no \"url\"");
  auto signature = optional_text(*platform, "signature");
  if (!signature || signature->empty()) {
    return std::unexpected("the update manifest's entry for " + std::string(target) +
                           " has no signature; nothing is installed without one");
  }
  manifest.url = std::move(*url);
  manifest.signature = std::move(*signature);
  // Moved last: platforms and platform point into raw.
  manifest.raw = std::move(raw);
  return manifest;
}

// A version: field decides at once, wherever it stands, and even a mismatch ends the search; the
// first file: field is consulted only when there is no version: field.
bool trusted_comment_names_version(std::string_view comment, std::string_view version) {
  if (version.empty()) return false;
  std::optional<std::string_view> file;
  for (std::size_t at = 0; at <= comment.size();) {
    auto end = std::min(comment.find('\t', at), comment.size());
    std::string_view field = comment.substr(at, end - at);
    at = end + 1;
    if (field.starts_with("version:")) {
      std::string_view named = field.substr(8);
      if (named.starts_with('v')) named.remove_prefix(1);
      return named == version;
    }
    if (field.starts_with("file:") && !file) file = field.substr(5);
  }
  if (!file) return false;
  // The last path part; a whole part of it: not inside a longer number or word ("11.0.9" holds
  // "1.0.9"), and not followed by a pre-release or build part ("1.0.9-rc.1") or further digits.
  std::string_view name = *file;
  if (auto slash = name.find_last_of('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // The search resumes one character further on, as a later occurrence may stand alone where an
  // earlier one is part of a longer number.
  for (std::size_t at = name.find(version); at != std::string_view::npos; at = name.find(version, at + 1)) {
    // With "kestrune-1.2.3.AppImage" and 1.2.3, the match is at 9. The dash at 8 follows a letter,
    // so the version starts there; the dot at 14 is followed by a letter, so it ends there. A v
    // directly before the number is stepped over first.
    std::size_t before = at;
    if (before > 0 && (name[before - 1] == 'v' || name[before - 1] == 'V')) --before;
    const auto digit_at = [&](std::size_t i) { return std::isdigit(static_cast<unsigned char>(name[i])) != 0; };
    // "kestrune-1.2.3" but not "1.2.0-1.2.3", a pre-release of another version.
    const bool starts = before == 0 || !version_character(name[before - 1]) ||
                        (name[before - 1] == '-' && (before == 1 || !digit_at(before - 2)));
    const std::size_t after = at + version.size();
    const bool ends = after == name.size() || !version_character(name[after]) ||
                      (name[after] == '.' && after + 1 < name.size() &&
                       std::isalpha(static_cast<unsigned char>(name[after + 1])));
    if (starts && ends) return true;
  }
  return false;
}

// Without settings here, setup reads them from the application's configuration.
std::shared_ptr<Plugin> make_updater_plugin(std::optional<UpdaterSettings> settings) {
  return std::make_shared<UpdaterPlugin>(std::move(settings));
}

}  // namespace kestrune::shell::plugins
