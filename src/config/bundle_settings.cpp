/*
 * Fills in the packaging section, the JSON settings of the two configured plugins and the package
 * identity, all from constants.
 */
#include "config/bundle_settings.h"

#include "config/unwrap.h"

namespace kestrune::config {

// Release key "E4D2B93A41C865D4"; its secret half is kept off this repository.
const char* const kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRTQ3N0NDMEUwQjMxMUVGMgpSV1R5SGpFTERzeDM1"
    "RnplclJlZU9leGg2b3BOeUtMZjRqUU1ncXBhbndqclRSanNLenVvcTJoKwo=";

BundleSettings build_bundle_settings() {
  BundleSettings bundle;
  bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                  "icons/icon.icns", "icons/icon.ico"};
  return bundle;
}

PluginSettings build_plugin_settings() {
  PluginSettings settings;

  nlohmann::json mobile_entry = nlohmann::json::object();
  mobile_entry["host"] = kProductDomain;
  mobile_entry["pathPrefix"] = nlohmann::json::array({"/"});
  nlohmann::json deep_link = nlohmann::json::object();
  // The result has the form {"mobile": [{"host": ..., "pathPrefix": ["/"]}], "desktop":
  // {"schemes": [...]}}. The explicit array() keeps the single entry wrapped in a list; bare
  // braces around one JSON value may yield that value itself, depending on the compiler.
  deep_link["mobile"] = nlohmann::json::array({std::move(mobile_entry)});
  nlohmann::json desktop = nlohmann::json::object();
  desktop["schemes"] = nlohmann::json::array({kDeepLinkScheme});
  deep_link["desktop"] = std::move(desktop);
  settings.insert_or_assign("deep-link", std::move(deep_link));

  nlohmann::json updater = nlohmann::json::object();
  updater["pubkey"] = kUpdaterPublicKey;
  updater["endpoints"] = nlohmann::json::array({kReleaseEndpoint, kSiteEndpoint});
  // The inner braces are one key and value pair, so this is an object with the single key
  // "installMode".
  updater["windows"] = nlohmann::json::object({{"installMode", "passive"}});
  settings.insert_or_assign("updater", std::move(updater));
  return settings;
}

// The string_view members point at string literals, which live as long as the program, so the
// returned value can be copied and kept freely.
PackageIdentity build_package_identity() {
  return PackageIdentity{
      .name = "Kestrune",
      .version = unwrap(base::parse_semver("1.0.8")),
      .authors = "Trellion AI, Inc.",
      .description = "Kestrune — AI Desktop App powered by xAI",
      .module_name = "kestrune",
  };
}

}  // namespace kestrune::config
