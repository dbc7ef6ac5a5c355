#pragma once
// User extension manifests: the record, the rules a manifest must meet before it is saved or
// loaded (shared with the extension commands), and where its file lives.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records/records.h"

namespace kestrune::commands::agent::executor_tools {

struct WidgetDataSource {
  std::string source_type;
  std::optional<std::string> url;
  std::optional<std::string> method;
  nlohmann::json headers;
  std::optional<std::string> response_path;
  nlohmann::json value;
  std::optional<std::string> name;
  nlohmann::json args;
  std::optional<std::uint64_t> refresh_seconds;
};
inline auto describe(records::For<WidgetDataSource> r) {
  using R = WidgetDataSource;
  return r.record("WidgetDataSource", r.required("sourceType", &R::source_type), r.omitted("url", &R::url),
                  r.omitted("method", &R::method), r.defaulted("headers", &R::headers),
                  r.omitted("responsePath", &R::response_path), r.defaulted("value", &R::value),
                  r.omitted("name", &R::name), r.defaulted("args", &R::args),
                  r.omitted("refreshSeconds", &R::refresh_seconds));
}

struct ExtensionWidget {
  std::string id;
  std::string widget_type;
  std::string title;
  WidgetDataSource source;
  nlohmann::json config;
  std::uint32_t span = 1;
};
inline auto describe(records::For<ExtensionWidget> r) {
  using R = ExtensionWidget;
  return r.record("ExtensionWidget", r.required("id", &R::id), r.required("widgetType", &R::widget_type),
                  r.required("title", &R::title), r.required("source", &R::source), r.defaulted("config", &R::config),
                  r.defaulted("span", &R::span));
}

struct ExtensionPanel {
  std::string id;
  std::string label;
  std::vector<ExtensionWidget> widgets;
};
inline auto describe(records::For<ExtensionPanel> r) {
  using R = ExtensionPanel;
  return r.record("ExtensionPanel", r.required("id", &R::id), r.required("label", &R::label),
                  r.defaulted("widgets", &R::widgets));
}

struct HttpToolConfig {
  std::string url;
  std::string method = "GET";
  nlohmann::json headers;
  std::optional<std::string> body_template;
  std::optional<std::string> response_path;
};
inline auto describe(records::For<HttpToolConfig> r) {
  using R = HttpToolConfig;
  return r.record("HttpToolConfig", r.required("url", &R::url), r.defaulted("method", &R::method),
                  r.defaulted("headers", &R::headers), r.omitted("bodyTemplate", &R::body_template),
                  r.omitted("responsePath", &R::response_path));
}

struct DelegateToolConfig {
  std::string tool;
  nlohmann::json arg_mapping;
};
inline auto describe(records::For<DelegateToolConfig> r) {
  using R = DelegateToolConfig;
  return r.record("DelegateToolConfig", r.required("tool", &R::tool), r.defaulted("argMapping", &R::arg_mapping));
}

struct ExtensionToolDef {
  std::string name;
  std::string description;
  std::string tool_type;
  std::string permission;
  nlohmann::json parameters;
  std::optional<HttpToolConfig> http;
  std::optional<DelegateToolConfig> delegate;
};
inline auto describe(records::For<ExtensionToolDef> r) {
  using R = ExtensionToolDef;
  return r.record("ExtensionToolDef", r.required("name", &R::name), r.required("description", &R::description),
                  r.required("toolType", &R::tool_type), r.required("permission", &R::permission),
                  r.defaulted("parameters", &R::parameters), r.omitted("http", &R::http),
                  r.omitted("delegate", &R::delegate));
}

struct UserExtensionManifest {
  std::string id;
  std::string name;
  std::string description;
  std::string version;
  std::string icon;
  std::string accent;
  std::vector<ExtensionPanel> panels;
  std::vector<ExtensionToolDef> tools;
};
inline auto describe(records::For<UserExtensionManifest> r) {
  using R = UserExtensionManifest;
  return r.record("UserExtensionManifest", r.required("id", &R::id), r.required("name", &R::name),
                  r.required("description", &R::description), r.required("version", &R::version),
                  r.required("icon", &R::icon), r.required("accent", &R::accent), r.defaulted("panels", &R::panels),
                  r.defaulted("tools", &R::tools));
}

// Nothing when valid, else the text of the first broken rule.
std::optional<std::string> validate_extension_id(std::string_view id);
std::optional<std::string> validate_manifest(const UserExtensionManifest& manifest);

// "{HOME}/.kestrune/extensions/{id}/manifest.json"; none when HOME is unset or empty.
std::optional<std::filesystem::path> manifest_path(std::string_view id);

// Decodes, validates and writes a manifest; the success text or the failure text.
std::expected<std::string, std::string> create_extension(std::string_view manifest_json);

}  // namespace kestrune::commands::agent::executor_tools
