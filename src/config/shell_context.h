#pragma once
// The record the shell is started with, assembled from the built-in configuration, the
// embedded page, the window icon, the package identity and the command authority.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "config/asset_table.h"
#include "config/builtin_config.h"
#include "config/bundle_settings.h"
#include "config/command_authority.h"
#include "shell/context.h"

namespace kestrune::config {

struct IconImage {
  std::span<const std::uint8_t> rgba;  // width × height × 4 bytes, borrowed from constant data
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// How the shell loads the page: directly (local), or through an isolation frame.
enum class LoadPattern { Local, Isolation };

struct ShellContext {
  BuiltinConfig config;
  std::shared_ptr<const EmbeddedAssetTable> assets;
  std::optional<IconImage> window_icon;
  std::optional<std::vector<std::uint8_t>> app_icon;
  PackageIdentity package;
  LoadPattern pattern = LoadPattern::Local;
  std::shared_ptr<const CommandAuthority> authority;
  std::optional<std::vector<std::string_view>> global_api_scripts;
};

// Builds the record around `assets`. Throws ContextBuildError only if a built-in constant did
// not parse, which cannot happen with the shipped constants.
ShellContext build_shell_context(EmbeddedAssetTable assets);

// The shell's view of the record, built over the embedded asset table: what the run step
// hands to the shell. Run it on a thread with an 8 MiB stack.
shell::ShellContext generate_context();

// The same conversion for any record (tests build records over tables of their own).
shell::ShellContext to_shell_context(ShellContext context);

}  // namespace kestrune::config
