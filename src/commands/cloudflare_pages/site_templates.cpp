#include "commands/cloudflare_pages/site_templates.h"

#include <system_error>

#include "base/no_follow_file.h"
#include "base/os_errors.h"
#include "base/real_path.h"
#include "base/utf8.h"

namespace kestrune::commands::cloudflare_pages {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileNames[] = {"index.html", "styles.css"};

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

std::string placeholder(std::string_view key) { return "{{" + std::string(key) + "}}"; }

}  // namespace

std::vector<SiteTemplate> site_templates() {
  return {
      {"portfolio-minimal",
       "Minimal Portfolio",
       "Clean single-page portfolio with hero section, about, projects grid, and contact form. Dark theme, responsive.",
       "portfolio",
       {{"site_title", "Site Title", "text", "My Portfolio"},
        {"hero_title", "Hero Title", "text", "Hi, I'm Alex"},
        {"hero_subtitle", "Hero Subtitle", "text", "Full-Stack Developer & Designer"},
        {"about_text", "About Text", "textarea", "I build beautiful, performant web experiences."},
        {"primary_color", "Primary Color", "color", "#06b6d4"},
        {"email", "Contact Email", "text", "hello@example.com"}}},
      {"landing-saas",
       "SaaS Landing Page",
       "Modern SaaS landing page with hero, features grid, pricing cards, testimonials, and CTA sections. "
       "Conversion-optimized.",
       "landing",
       {{"site_title", "Site Title", "text", "Acme SaaS"},
        {"hero_title", "Hero Title", "text", "Ship faster with Acme"},
        {"hero_subtitle", "Hero Subtitle", "text", "The all-in-one platform for modern teams"},
        {"cta_text", "CTA Button Text", "text", "Start Free Trial"},
        {"primary_color", "Primary Color", "color", "#7c3aed"},
        {"company_name", "Company Name", "text", "Acme Inc."}}},
      {"blog-simple",
       "Simple Blog",
       "Static blog with header, post list, and individual post layout. Clean typography, dark/light theme toggle.",
       "blog",
       {{"site_title", "Blog Title", "text", "My Blog"},
        {"site_tagline", "Tagline", "text", "Thoughts on code, design, and life"},
        {"author_name", "Author Name", "text", "Alex Smith"},
        {"primary_color", "Primary Color", "color", "#f59e0b"}}},
      {"restaurant-menu",
       "Restaurant & Menu",
       "Restaurant landing page with hero image area, menu sections, location/hours info, and reservation CTA. Warm "
       "elegant design.",
       "business",
       {{"site_title", "Restaurant Name", "text", "La Maison"},
        {"hero_title", "Tagline", "text", "Fine dining, reimagined"},
        {"address", "Address", "text", "123 Main St, Anytown"},
        {"phone", "Phone", "text", "(555) 123-4567"},
        {"primary_color", "Primary Color", "color", "#d97706"}}},
  };
}

std::string escape_html(std::string_view text) {
  std::string out(text);
  replace_all(out, "&", "&amp;");
  replace_all(out, "<", "&lt;");
  replace_all(out, ">", "&gt;");
  replace_all(out, "\"", "&quot;");
  replace_all(out, "'", "&#39;");
  return out;
}

std::expected<std::vector<std::string>, std::string> scaffold_site(std::string_view template_id,
                                                                   const TextMap& customizations,
                                                                   const fs::path& output_dir) {
  if (site_page_text(template_id, "index.html").empty()) {
    return std::unexpected("Unknown template: " + std::string(template_id));
  }
  std::vector<TemplateField> fields;
  for (auto& entry : site_templates()) {
    if (entry.id == template_id) fields = std::move(entry.customizable_fields);
  }
  std::vector<std::string> written;
  for (const auto file_name : kFileNames) {
    std::string text(site_page_text(template_id, file_name));
    for (const auto& [key, value] : customizations) replace_all(text, placeholder(key), escape_html(value));
    for (const auto& field : fields) replace_all(text, placeholder(field.key), escape_html(field.default_value));
    const auto path = output_dir / file_name;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error)
      return std::unexpected("Failed to create dir " + path.parent_path().string() + ": " + base::os_error_text(error));
    // Never through a link: one planted as index.html could point anywhere.
    if (auto saved = base::write_file_no_follow(path, text); !saved)
      return std::unexpected("Failed to write " + path.string() + ": " + base::os_error_text(saved.error()));
    written.emplace_back(file_name);
  }
  return written;
}

std::expected<std::vector<std::string>, std::string> apply_site_changes(const fs::path& dir, const TextMap& changes) {
  std::error_code error;
  fs::directory_iterator it(dir, error);
  if (error) return std::unexpected(base::os_error_text(error));
  std::vector<std::string> changed;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) return std::unexpected(base::os_error_text(error));
    const auto path = dir / it->path().filename();
    // A repository's own folder is no page of the site: git runs what its files name.
    if (base::names_git_folder(it->path().filename().string())) continue;
    std::error_code kind_error;
    const auto status = fs::symlink_status(path, kind_error);
    if (fs::is_directory(status)) {
      auto inner = apply_site_changes(path, changes);
      if (!inner) return inner;
      changed.insert(changed.end(), inner->begin(), inner->end());
      continue;
    }
    if (!fs::is_regular_file(status)) continue;  // links and special files are left alone
    // Read and written without following links, so a file swapped for a link meanwhile is not
    // changed through it.
    auto content = base::read_file_no_follow(path);
    if (!content || !base::is_valid_utf8(*content)) continue;
    std::string text = *content;
    for (const auto& [search, replacement] : changes) replace_all(text, search, replacement);
    if (text == *content) continue;
    if (auto saved = base::write_file_no_follow(path, text); !saved)
      return std::unexpected(base::os_error_text(saved.error()));
    changed.push_back(base::to_utf8_lossy(path.string()));
  }
  if (error) return std::unexpected(base::os_error_text(error));
  return changed;
}

std::vector<std::string> describe_template_fields(const std::vector<TemplateField>& fields) {
  std::vector<std::string> out;
  out.reserve(fields.size());
  for (const auto& field : fields) out.push_back(field.key + "(" + field.field_type + ")");
  return out;
}

TextMap collect_string_members(const nlohmann::json& object) {
  TextMap out;
  if (!object.is_object()) return out;
  for (const auto& [key, value] : object.items()) {
    if (value.is_string()) out[key] = value.get<std::string>();
  }
  return out;
}

}  // namespace kestrune::commands::cloudflare_pages
