#pragma once
// Serves the application's page on the app scheme (kestrune://localhost/...) from the
// context's AssetSource, and nothing else.

#include <memory>

#include "shell/context.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace kestrune::shell::gtk {

// Registers the scheme on `web_context`. Assets are looked up off the main thread; a path the
// source does not have, or another host, is answered with 404.
void register_asset_scheme(WebKitWebContext* web_context,
                           std::shared_ptr<const AssetSource> assets);

// The address the view loads for a window's `url` setting: page paths are served from the app
// scheme, full addresses are loaded as they are.
std::string window_address(std::string_view url);

}  // namespace kestrune::shell::gtk
