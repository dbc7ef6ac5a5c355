// The template commands' handlers: each resolves the store folder and runs its body there.
#include "commands/user_templates/template_commands.h"
#include "commands/user_templates/template_pdf.h"
#include "commands/user_templates/template_store.h"
#include "commands/user_templates/user_template_command_table.h"
#include "shell/bind.h"

namespace kestrune::commands::user_templates {
namespace {

// The return type is spelled out because the two returns differ in type: one is an unexpected
// string, the other whatever the body gives. It is worked out from a body call that is never
// evaluated, so a body must accept a path and return a std::expected whose error converts from a
// string. The body runs at most once, before this returns, which lets the handlers capture their
// arguments by reference and move out of them.
template <class Body>
auto in_store_dir(const shell::AppHandle& app, Body body)
    -> std::expected<typename decltype(body(std::filesystem::path{}))::value_type, std::string> {
  auto folder = dir(app);
  if (!folder) return std::unexpected(folder.error());
  return body(*folder);
}

}  // namespace

const shell::Command list_user_templates_command = shell::bind<[](shell::AppHandle& app) {
  return in_store_dir(app, [](const std::filesystem::path& folder) {
    // The list is wrapped in an expected because `in_store_dir` needs a `value_type` from the
    // body; here the only error the page can get is the missing data folder.
    return std::expected<std::vector<UserTemplateSummary>, std::string>(list_templates(folder));
  });
}>;
const shell::Command get_user_template_command = shell::bind<[](TemplateIdArgs args, shell::AppHandle& app) {
  return in_store_dir(app, [&](const std::filesystem::path& folder) { return get_template(folder, args.id); });
}>;
// The handler owns `args` by value, so its strings can be moved into the new template's creation
// instead of copied.
const shell::Command create_user_template_command =
    shell::bind<[](CreateTemplateArgs args, shell::AppHandle& app) {
      return in_store_dir(app, [&](const std::filesystem::path& folder) {
        return create_template(folder, std::move(args));
      });
    }>;
// Moving is fine here too, as nothing reads `args` after the body has run.
const shell::Command update_user_template_command =
    shell::bind<[](UpdateTemplateArgs args, shell::AppHandle& app) {
      return in_store_dir(app, [&](const std::filesystem::path& folder) {
        return update_template(folder, std::move(args));
      });
    }>;
// Only the id is passed on, by the same argument type that get and export use.
const shell::Command delete_user_template_command = shell::bind<[](TemplateIdArgs args, shell::AppHandle& app) {
  return in_store_dir(app, [&](const std::filesystem::path& folder) { return delete_template(folder, args.id); });
}>;
// When the folder cannot be resolved, the body is skipped and the import's arguments are dropped
// unused.
const shell::Command import_user_template_command =
    shell::bind<[](ImportTemplateArgs args, shell::AppHandle& app) {
      return in_store_dir(app, [&](const std::filesystem::path& folder) {
        return import_template(folder, std::move(args));
      });
    }>;
const shell::Command export_user_template_command = shell::bind<[](TemplateIdArgs args, shell::AppHandle& app) {
  return in_store_dir(app, [&](const std::filesystem::path& folder) { return export_template(folder, args.id); });
}>;
// This one takes no application handle: it reads the file the caller names and does not need the
// store folder, so it can answer even when no data folder is found.
const shell::Command extract_template_from_pdf_command =
    shell::bind<[](ExtractTemplateArgs args) { return extract_template_from_pdf(args.pdf_path); }>;
// The folder is resolved first, so without a data folder the command fails before any PDF work
// starts. The arguments are lent to the body, not moved.
const shell::Command export_template_pdf_command =
    shell::bind<[](ExportTemplatePdfArgs args, shell::AppHandle& app) {
      return in_store_dir(app, [&](const std::filesystem::path& folder) { return export_template_pdf(folder, args); });
    }>;
// The answer depends on neither arguments nor the store, so it is bound without the folder step.
const shell::Command pdf_generator_status_command = shell::bind<[] { return pdf_generator_status(); }>;

}  // namespace kestrune::commands::user_templates
