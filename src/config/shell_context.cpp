#include "config/shell_context.h"

#include "config/grant_table.h"
#include "config/manifests.h"
#include "config/page_assets.h"
#include "config/window_icon.h"

namespace kestrune::config {

ShellContext build_shell_context(EmbeddedAssetTable assets) {
  BuiltinConfig config = build_builtin_config();
  auto asset_block = std::make_shared<const EmbeddedAssetTable>(std::move(assets));
  PackageIdentity package = build_package_identity();
  ManifestMap manifests = build_manifest_map();
  GrantTable grants = build_grant_table();
  auto authority = std::make_shared<const CommandAuthority>(std::move(manifests), std::move(grants));

  ShellContext context{
      .config = std::move(config),
      .assets = std::move(asset_block),
      .window_icon = IconImage{window_icon_rgba(), kWindowIconSize, kWindowIconSize},
      .app_icon = std::nullopt,
      .package = std::move(package),
      .pattern = LoadPattern::Local,
      .authority = std::move(authority),
      .global_api_scripts = std::nullopt,
  };
  return context;
}

shell::ShellContext to_shell_context(ShellContext context) {
  shell::ShellContext out;
  out.product_name = context.package.name;
  out.identifier = context.config.identifier;
  out.version = context.package.version.to_string();
  for (const auto& window : context.config.app.windows) {
    if (!window.create) continue;
    shell::WindowSettings settings;
    settings.label = window.label;
    settings.title = window.title;
    settings.url = window.url;
    settings.width = static_cast<int>(window.width);
    settings.height = static_cast<int>(window.height);
    if (window.min_width) settings.min_width = static_cast<int>(*window.min_width);
    if (window.min_height) settings.min_height = static_cast<int>(*window.min_height);
    settings.resizable = window.resizable;
    out.windows.push_back(std::move(settings));
  }
  const auto* policy = context.config.app.security.csp
                           ? std::get_if<std::string>(&*context.config.app.security.csp)
                           : nullptr;
  out.assets = std::make_shared<PageAssets>(context.assets, policy ? *policy : std::string());
  out.authority = context.authority;
  out.plugin_settings = nlohmann::json::object();
  for (const auto& [name, value] : context.config.plugins) out.plugin_settings[name] = value;
  if (context.window_icon) {
    out.window_icon = shell::IconImage{context.window_icon->rgba, context.window_icon->width,
                                       context.window_icon->height};
  }
  return out;
}

shell::ShellContext generate_context() {
  return to_shell_context(build_shell_context(embedded_asset_table()));
}

}  // namespace kestrune::config
