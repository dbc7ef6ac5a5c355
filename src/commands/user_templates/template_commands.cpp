/*
 * Carries out listing, reading, creating, updating, deleting, importing and exporting on the
 * template store of one folder. No state is kept between calls: each one loads the store from disk
 * again. A change goes through load_for_change, is made on the loaded copy and reaches the disk
 * only through save, so an error before that point leaves the stored templates as they were.
 * Create and update refuse a name that another template holds, while import picks a free one
 * instead.
 */
#include "commands/user_templates/template_commands.h"

#include <algorithm>

#include "base/utf8.h"
#include "commands/user_templates/template_files.h"
#include "commands/user_templates/template_store.h"
#include "shell/plugins/atomic_file.h"

namespace kestrune::commands::user_templates {
namespace {

std::string not_found(const std::string& id) { return "Template not found: " + id; }
std::string name_taken(const std::string& name) { return "A template named '" + name + "' already exists"; }

// Names compare byte for byte, so "Card" and "card" count as two different names.
bool has_name(const UserTemplateStore& store, const std::string& name) {
  return std::any_of(store.templates.begin(), store.templates.end(),
                     [&](const UserTemplate& t) { return t.name == name; });
}

// The pointer leads into `store.templates`, so it holds only while that store lives and its vector
// is neither grown nor shrunk. Null means that no template has the id.
UserTemplate* find_id(UserTemplateStore& store, const std::string& id) {
  auto found =
      std::find_if(store.templates.begin(), store.templates.end(), [&](const UserTemplate& t) { return t.id == id; });
  return found == store.templates.end() ? nullptr : &*found;
}

// The name a copy of the document at `source` gets in "imported": its final component, or the
// template's id with ".pdf" when the path has none.
std::string imported_name(const std::string& source, const std::string& id) {
  // A view into `source`, cut without copying: "/docs/card.pdf//" loses both trailing slashes and
  // gives "card.pdf". The size check keeps a lone "/", whose part after the slash is empty and so
  // falls back to the id.
  std::string_view path(source);
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // "." and ".." would name a folder instead of a file inside "imported", so they get the fallback
  // as well.
  if (name.empty() || name == "." || name == ".." || name == "/") return id + ".pdf";
  return base::to_utf8_lossy(name);
}

// Copies the chosen source document beside the store; any failure is dropped, as the import
// stands without it.
void copy_source_document(const std::filesystem::path& dir, const std::string& source, const std::string& id) {
  // The bytes come from the resolved file but the copy's name comes from `source`, so a document
  // chosen through a link keeps the link's name.
  auto resolved = resolve_readable_file(source);
  if (!resolved) return;
  auto bytes = read_file_bytes(*resolved);
  if (!bytes) return;
  const auto folder = dir / "imported";
  // The error_code overload keeps a failure from throwing, which would otherwise turn an import
  // that is already saved into an error.
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  (void)shell::plugins::write_file_atomically(folder / imported_name(source, id), *bytes);
}

}  // namespace

// The counter rises before it is used, so the first suffix is 2: with "Card" and "Card (2)" taken,
// the result is "Card (3)". Candidates are built from `base` and not from the previous one, so
// suffixes do not pile up within a call. A base that already ends in a number is not parsed: a
// taken "Card (2)" becomes "Card (2) (2)".
std::string free_template_name(const UserTemplateStore& store, const std::string& base) {
  std::string candidate = base;
  for (std::uint64_t counter = 1; has_name(store, candidate);) {
    ++counter;
    candidate = base + " (" + std::to_string(counter) + ")";
  }
  return candidate;
}

// There is no error result here, unlike in the other commands: whatever store load hands back is
// summarised, in its stored order.
std::vector<UserTemplateSummary> list_templates(const std::filesystem::path& dir) {
  auto loaded = load(store_path(dir));
  std::vector<UserTemplateSummary> summaries;
  summaries.reserve(loaded.store.templates.size());
  for (const auto& t : loaded.store.templates) summaries.push_back(summary_of(t));
  return summaries;
}

std::expected<UserTemplate, std::string> get_template(const std::filesystem::path& dir, const std::string& id) {
  auto loaded = load(store_path(dir));
  // Moving the template out is fine because the loaded store is a local copy that ends with this
  // call.
  if (auto* found = find_id(loaded.store, id)) return std::move(*found);
  return std::unexpected(not_found(id));
}

std::expected<UserTemplate, std::string> create_template(const std::filesystem::path& dir, CreateTemplateArgs args) {
  const auto path = store_path(dir);
  auto store = load_for_change(path);
  if (!store) return std::unexpected(store.error());
  // Must come before the moves below, since both the check and its message still need `args.name`.
  if (has_name(*store, args.name)) return std::unexpected(name_taken(args.name));
  UserTemplate made;
  made.id = new_template_id(*store);
  made.name = std::move(args.name);
  made.description = std::move(args.description);
  made.category = "user";
  made.prefix = std::move(args.prefix);
  made.suffix = std::move(args.suffix);
  made.author = std::move(args.author);
  made.created_at = now_iso8601();
  made.tags = std::move(args.tags);
  made.example_prompt = std::move(args.example_prompt);
  // Copied, not moved, because `made` is also the return value.
  store->templates.push_back(made);
  if (auto saved = save(path, *store); !saved) return std::unexpected(saved.error());
  return made;
}

// Edits the template in place through a pointer into the loaded store, so nothing may be added to
// or removed from the vector until `updated` has been copied out.
std::expected<UserTemplate, std::string> update_template(const std::filesystem::path& dir, UpdateTemplateArgs args) {
  const auto path = store_path(dir);
  auto store = load_for_change(path);
  if (!store) return std::unexpected(store.error());
  UserTemplate* target = find_id(*store, args.id);
  if (target == nullptr) return std::unexpected(not_found(args.id));
  // Sending the current name again skips the check. For a new name, the template's own id is left
  // out of the search, so only other templates can block it.
  if (args.name && *args.name != target->name) {
    const bool taken = std::any_of(store->templates.begin(), store->templates.end(), [&](const UserTemplate& t) {
      return t.id != args.id && t.name == *args.name;
    });
    if (taken) return std::unexpected(name_taken(*args.name));
  }
  // An absent field means "leave as is", so it cannot clear anything; a given empty text does
  // replace the old value.
  if (args.name) target->name = std::move(*args.name);
  if (args.description) target->description = std::move(*args.description);
  if (args.prefix) target->prefix = std::move(*args.prefix);
  if (args.suffix) target->suffix = std::move(*args.suffix);
  if (args.author) target->author = std::move(*args.author);
  if (args.tags) target->tags = std::move(*args.tags);
  if (args.example_prompt) target->example_prompt = std::move(args.example_prompt);
  if (args.example_image_path) target->example_image_path = std::move(args.example_image_path);
  // Counts accepted updates, not differences: a call with only an id raises it too.
  target->version += 1;  // unsigned: wraps at the top
  UserTemplate updated = *target;
  if (auto saved = save(path, *store); !saved) return std::unexpected(saved.error());
  return updated;
}

std::expected<void, std::string> delete_template(const std::filesystem::path& dir, const std::string& id) {
  const auto path = store_path(dir);
  auto store = load_for_change(path);
  if (!store) return std::unexpected(store.error());
  // Takes out every template with this id. A count of zero returns before save, so an unknown id
  // causes no write.
  const auto removed = std::erase_if(store->templates, [&](const UserTemplate& t) { return t.id == id; });
  if (removed == 0) return std::unexpected(not_found(id));
  return save(path, *store);
}

std::expected<UserTemplate, std::string> import_template(const std::filesystem::path& dir, ImportTemplateArgs args) {
  // The payload is decoded and its format checked before the store is touched, so a bad document
  // is refused without loading it.
  auto payload = records::from_text<TemplateExportPayload>(args.payload_json);
  if (!payload) return std::unexpected("Invalid template payload: " + payload.error());
  if (payload->format != kExportFormat) return std::unexpected("Unsupported template format: " + payload->format);
  const auto path = store_path(dir);
  auto store = load_for_change(path);
  if (!store) return std::unexpected(store.error());
  auto& content = payload->templ;
  UserTemplate made;
  // The imported template gets an id and creation time of its own, so importing the same document
  // twice adds two templates, the second under a suffixed name.
  made.id = new_template_id(*store);
  made.name = free_template_name(*store, content.name);
  made.description = std::move(content.description);
  made.category = "user";
  made.prefix = std::move(content.prefix);
  made.suffix = std::move(content.suffix);
  made.author = std::move(content.author);
  made.created_at = now_iso8601();
  made.tags = std::move(content.tags);
  made.example_prompt = std::move(content.example_prompt);
  store->templates.push_back(made);
  if (auto saved = save(path, *store); !saved) return std::unexpected(saved.error());
  // Runs only after the save has succeeded, so a failed import leaves no copied document behind.
  if (args.source_pdf_path) copy_source_document(dir, *args.source_pdf_path, made.id);
  return made;
}

std::expected<std::string, std::string> export_template(const std::filesystem::path& dir, const std::string& id) {
  auto found = get_template(dir, id);
  if (!found) return std::unexpected(found.error());
  // Only what export_of selects goes into the document, wrapped with the same format mark that
  // import_template checks for.
  const TemplateExportPayload payload{std::string(kExportFormat), export_of(*found)};
  auto text = records::try_to_pretty_text(payload);
  if (!text) return std::unexpected("Serialize error: " + text.error());
  return std::move(*text);
}

}  // namespace kestrune::commands::user_templates
