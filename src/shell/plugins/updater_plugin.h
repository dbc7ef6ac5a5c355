#pragma once
// "updater": looks for a newer version in the update feed, downloads it, checks its minisign
// signature against the configured public key and only then installs it.
//
// Commands:
//   check {} → {rid, currentVersion, version, date, body, rawJson} | null
//   download {rid, onEvent?}   install {rid}   download_and_install {rid, onEvent?}
// `onEvent` is a page channel ("__CHANNEL__:<id>" or the id) that receives {"event":"Started","data":{"contentLength":n}},
// {"event":"Progress","data":{"chunkLength":n}} and, once the download is verified,
// {"event":"Finished"}.
//
// The feed ("latest.json"):
//   {"version": "1.2.3", "notes": "...", "pub_date": "2026-01-31T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "<Base64 of the .minisig>"}}}
// The version is not signed itself: the signature's trusted comment must name it (see
// trusted_comment_names_version), and it must be newer than the running program.
// The download is the program itself (an AppImage or the executable), which replaces the
// running one ($APPIMAGE when set, else /proc/self/exe).

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/semver.h"
#include "shell/plugin.h"

namespace kestrune::shell::plugins {

struct UpdaterSettings {
  std::string pubkey;                  // the setting whose default is the built-in key
  std::vector<std::string> endpoints;  // tried in order
  // Allows plain http for the feed and the download (loopback test feeds); off by default.
  bool dangerous_insecure_transport_protocol = false;
  std::optional<std::filesystem::path> install_path;
  std::optional<std::string> current_version;  // default: the application's version
  std::string target;                          // default: "linux-" + processor family
  std::chrono::seconds timeout{60};
  std::size_t max_manifest_bytes = 1 << 20;
  std::size_t max_download_bytes = std::size_t{1} << 30;

  // Reads the "updater" plugin settings: "pubkey", "endpoints",
  // "dangerousInsecureTransportProtocol".
  static std::expected<UpdaterSettings, std::string> from_json(const nlohmann::json& settings);
};

struct UpdateManifest {
  base::SemVer version;
  std::string version_text;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
  nlohmann::json raw;
};

std::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view text,
                                                                 std::string_view target);

// Whether a signature's trusted comment vouches for `version` (the manifest's, without "v"): its
// "version:" field names it, or, without one, the signed "file:" name holds it as a whole part
// ("file:kestrune_1.2.3_amd64.AppImage"). A comment naming no version vouches for none, so
// that a signed old program cannot be offered under a newer number.
bool trusted_comment_names_version(std::string_view comment, std::string_view version);

// With no settings, the plugin reads the "updater" entry of the application's plugin
// settings when it is set up.
std::shared_ptr<Plugin> make_updater_plugin(std::optional<UpdaterSettings> settings = std::nullopt);

}  // namespace kestrune::shell::plugins
