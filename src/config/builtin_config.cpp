/*
 * Assembles the built-in configuration from literals, leaving every field not set here at its
 * struct default, and takes the packaging and plugin sections from their own builders.
 */
#include "config/builtin_config.h"

#include "config/unwrap.h"

namespace kestrune::config {

const char* const kContentSecurityPolicy =
    "default-src 'self'; "
    "img-src 'self' data: blob:; "
    "style-src 'self' 'unsafe-inline'; "
    "connect-src ipc: http://ipc.localhost "
    "https://api.x.ai wss://api.x.ai https://management-api.x.ai "
    "https://api.openai.com https://api.anthropic.com "
    "https://generativelanguage.googleapis.com https://api.deepseek.com "
    "https://api.search.brave.com "
    "https://api.alpaca.markets https://paper-api.alpaca.markets https://data.alpaca.markets "
    "https://api.github.com https://github.com https://objects.githubusercontent.com "
    "https://api.coingecko.com https://*.workers.dev "
    "wss://relay.trellion.ai wss://*.surreal.cloud; "
    "media-src 'self' data: blob:; "
    "font-src 'self' data:";

// Returns the first entry with this label, or null when there is none. The pointer leads into the
// windows vector, so adding or removing windows can invalidate it.
const WindowSettings* AppSettings::window(std::string_view label) const {
  for (const auto& entry : windows) {
    if (entry.label == label) return &entry;
  }
  return nullptr;
}

BuiltinConfig build_builtin_config() {
  BuiltinConfig config;
  config.product_name = "Kestrune";
  // build_package_identity() holds the same version as a separate literal; a change here needs one
  // there for the two to agree.
  config.version = "1.0.8";
  config.identifier = "com.trellion.kestrune";

  WindowSettings main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Kestrune";
  main.width = 1400;
  main.height = 900;
  main.min_width = 375;
  main.min_height = 500;
  config.app.windows.push_back(std::move(main));

  config.app.security.csp = std::string(kContentSecurityPolicy);

  config.build.dev_url = unwrap(parse_url("http://localhost:1422/"));
  // The std::string selects the folder alternative of FrontendSource, not the address or the file
  // list.
  config.build.frontend_dist = std::string("../dist");

  config.bundle = build_bundle_settings();
  config.plugins = build_plugin_settings();
  return config;
}

}  // namespace kestrune::config
