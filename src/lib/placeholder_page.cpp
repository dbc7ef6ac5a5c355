/*
 * Builds an application context with one window and one page held in the program itself. The
 * context shares ownership of the asset source, which serves that page.
 */
#include "lib/placeholder_page.h"

namespace kestrune::lib {
namespace {

constexpr std::string_view kPage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Kestrune</title>
<style>body{font-family:sans-serif;background:#0a0a0f;color:#e8e8ef;display:grid;place-items:center;height:100vh;margin:0}</style>
</head><body><main><h1>Kestrune</h1><p id="status">Starting…</p></main></body></html>
)";

class PlaceholderAssets : public shell::AssetSource {
 public:
  std::optional<shell::Asset> get(std::string_view path) const override {
    // The comparison is exact: both names give the same page, and anything else, such as
    // "/index.html?x=1", gives no asset.
    if (path != "/" && path != "/index.html") return std::nullopt;
    // The page keeps its styles in an inline style element, which default-src 'self' alone would
    // block, hence the separate style-src.
    return shell::Asset{std::string(kPage), "text/html", "default-src 'self'; style-src 'unsafe-inline'"};
  }
};

}  // namespace

shell::ShellContext placeholder_context() {
  shell::ShellContext context;
  shell::WindowSettings main;
  main.title = "Kestrune";
  main.width = 1400;
  main.height = 900;
  main.min_width = 375;
  main.min_height = 500;
  context.windows.push_back(main);
  context.assets = std::make_shared<PlaceholderAssets>();
  return context;
}

}  // namespace kestrune::lib
