/*
 * Defines the forms a template takes and, beside each struct, a `describe` overload that ties its
 * members to JSON keys. The full record is what the store file holds; the summary and the export
 * are narrowed copies made from it, and the payload wraps an export with its format marker. The
 * key strings are the file format: renaming a C++ member is free, while changing a key cuts off
 * documents already written.
 */
#pragma once
// A user prompt template (a prefix and a suffix put around an image or video prompt), the file
// that holds them all, their list form and their exchange form.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::user_templates {

// The marker of the exchange document; the importer takes no other.
inline constexpr std::string_view kExportFormat = "TX-TPL-V1";

// Nothing in this type makes names unique; a lookup by name takes the first match in store order.
struct UserTemplate {
  std::string id;
  std::string name;
  std::string description;
  std::string category;
  std::string prefix;
  std::string suffix;
  std::string author;
  std::string created_at;
  std::vector<std::string> tags;
  std::optional<std::string> example_prompt;
  // This path stays in the store: the summary only tells whether there is one, and the export
  // leaves it out.
  std::optional<std::string> example_image_path;
  std::uint32_t version = 1;
};

// The store is decoded as one document, so a single template without a required key makes the
// whole file unreadable. A field added later should therefore be defaulted, as the last three are,
// or existing files stop loading.
inline auto describe(records::For<UserTemplate> r) {
  return r.record("UserTemplate", r.required("id", &UserTemplate::id), r.required("name", &UserTemplate::name),
                  r.required("description", &UserTemplate::description),
                  r.required("category", &UserTemplate::category), r.required("prefix", &UserTemplate::prefix),
                  r.required("suffix", &UserTemplate::suffix), r.required("author", &UserTemplate::author),
                  r.required("createdAt", &UserTemplate::created_at), r.required("tags", &UserTemplate::tags),
                  // Defaulted rather than optional: an array form may end before them too.
                  r.defaulted("examplePrompt", &UserTemplate::example_prompt),
                  r.defaulted("exampleImagePath", &UserTemplate::example_image_path),
                  r.defaulted("version", &UserTemplate::version));
}

struct UserTemplateStore {
  // A store that was never on disk starts with this value, so the first save writes version 1.
  std::uint32_t version = 1;
  std::vector<UserTemplate> templates;
};

inline auto describe(records::For<UserTemplateStore> r) {
  return r.record("UserTemplateStore", r.required("version", &UserTemplateStore::version),
                  r.required("templates", &UserTemplateStore::templates));
}

// The list form leaves out the prefix, suffix and example prompt, so a caller that needs them must
// fetch the full template. `summary_of` fills it by position: keep the member order in step.
struct UserTemplateSummary {
  std::string id;
  std::string name;
  std::string description;
  std::string category;
  std::string author;
  std::vector<std::string> tags;
  // True when a path is recorded; whether a file still exists there is not checked.
  bool has_example_image = false;
};

inline auto describe(records::For<UserTemplateSummary> r) {
  return r.record("UserTemplateSummary", r.required("id", &UserTemplateSummary::id),
                  r.required("name", &UserTemplateSummary::name),
                  r.required("description", &UserTemplateSummary::description),
                  r.required("category", &UserTemplateSummary::category),
                  r.required("author", &UserTemplateSummary::author), r.required("tags", &UserTemplateSummary::tags),
                  r.required("hasExampleImage", &UserTemplateSummary::has_example_image));
}

// A template's content without what belongs to one store (id, category, time, image, version).
struct UserTemplateExport {
  // `export_of` fills these members by position, so a reordering here has to be repeated there.
  std::string name;
  std::string description;
  std::string prefix;
  std::string suffix;
  std::string author;
  std::vector<std::string> tags;
  std::optional<std::string> example_prompt;
};

// Only the example prompt may be absent from an exchange document.
inline auto describe(records::For<UserTemplateExport> r) {
  return r.record("UserTemplateExport", r.required("name", &UserTemplateExport::name),
                  r.required("description", &UserTemplateExport::description),
                  r.required("prefix", &UserTemplateExport::prefix), r.required("suffix", &UserTemplateExport::suffix),
                  r.required("author", &UserTemplateExport::author), r.required("tags", &UserTemplateExport::tags),
                  r.optional("examplePrompt", &UserTemplateExport::example_prompt));
}

// The marker travels beside the template rather than in it, so the format can be checked apart
// from the content.
struct TemplateExportPayload {
  std::string format;
  // `template` is a C++ keyword, so the member is spelled differently from its JSON key.
  UserTemplateExport templ;
};

// Keep "format" first: the PDF scan recognizes the plain form only when the object begins with
// that key and the marker.
inline auto describe(records::For<TemplateExportPayload> r) {
  return r.record("TemplateExportPayload", r.required("format", &TemplateExportPayload::format),
                  r.required("template", &TemplateExportPayload::templ));
}

// Both results own copies of their strings and tags, so they stay valid after the store `t` came
// from is gone.
UserTemplateSummary summary_of(const UserTemplate& t);
UserTemplateExport export_of(const UserTemplate& t);

}  // namespace kestrune::commands::user_templates
