#pragma once
// The template commands' bodies, each on the store folder: load the whole store, read or
// change it, save it when something changed.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/user_templates/user_template.h"

namespace kestrune::commands::user_templates {

struct TemplateIdArgs {
  std::string id;
};
inline auto describe(records::For<TemplateIdArgs> r) {
  return r.record("TemplateIdArgs", r.required("id", &TemplateIdArgs::id));
}

struct CreateTemplateArgs {
  std::string name;
  std::string description;
  std::string prefix;
  std::string suffix;
  std::string author;
  std::vector<std::string> tags;
  std::optional<std::string> example_prompt;
};
inline auto describe(records::For<CreateTemplateArgs> r) {
  return r.record("CreateTemplateArgs", r.required("name", &CreateTemplateArgs::name),
                  r.required("description", &CreateTemplateArgs::description),
                  r.required("prefix", &CreateTemplateArgs::prefix), r.required("suffix", &CreateTemplateArgs::suffix),
                  r.required("author", &CreateTemplateArgs::author), r.required("tags", &CreateTemplateArgs::tags),
                  r.optional("examplePrompt", &CreateTemplateArgs::example_prompt));
}

// Only the fields given change.
struct UpdateTemplateArgs {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> prefix;
  std::optional<std::string> suffix;
  std::optional<std::string> author;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::string> example_prompt;
  std::optional<std::string> example_image_path;
};
inline auto describe(records::For<UpdateTemplateArgs> r) {
  return r.record("UpdateTemplateArgs", r.required("id", &UpdateTemplateArgs::id),
                  r.optional("name", &UpdateTemplateArgs::name),
                  r.optional("description", &UpdateTemplateArgs::description),
                  r.optional("prefix", &UpdateTemplateArgs::prefix), r.optional("suffix", &UpdateTemplateArgs::suffix),
                  r.optional("author", &UpdateTemplateArgs::author), r.optional("tags", &UpdateTemplateArgs::tags),
                  r.optional("examplePrompt", &UpdateTemplateArgs::example_prompt),
                  r.optional("exampleImagePath", &UpdateTemplateArgs::example_image_path));
}

struct ImportTemplateArgs {
  std::string payload_json;
  std::optional<std::string> source_pdf_path;
};
inline auto describe(records::For<ImportTemplateArgs> r) {
  return r.record("ImportTemplateArgs", r.required("payloadJson", &ImportTemplateArgs::payload_json),
                  r.optional("sourcePdfPath", &ImportTemplateArgs::source_pdf_path));
}

std::vector<UserTemplateSummary> list_templates(const std::filesystem::path& dir);
std::expected<UserTemplate, std::string> get_template(const std::filesystem::path& dir, const std::string& id);
std::expected<UserTemplate, std::string> create_template(const std::filesystem::path& dir, CreateTemplateArgs args);
std::expected<UserTemplate, std::string> update_template(const std::filesystem::path& dir, UpdateTemplateArgs args);
std::expected<void, std::string> delete_template(const std::filesystem::path& dir, const std::string& id);

// Decodes and checks the exchange document, then adds it under a free name (the payload's name,
// else the name followed by " (2)", " (3)", ...). A source document is copied into "imported";
// a failed copy does not fail the import.
std::expected<UserTemplate, std::string> import_template(const std::filesystem::path& dir, ImportTemplateArgs args);

// The exchange document of one template, two spaces per level.
std::expected<std::string, std::string> export_template(const std::filesystem::path& dir, const std::string& id);

// The first name of `base`, `base (2)`, `base (3)`, ... that no template of `store` has.
std::string free_template_name(const UserTemplateStore& store, const std::string& base);

}  // namespace kestrune::commands::user_templates
