#include "db/projects.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include "db/open.h"
#include "db/query.h"
#include "db/rows.h"
#include "db/schema.h"
#include "db/value_json.h"

namespace kestrune::db {
namespace {

// Letters and digits of every script, as the C library's UTF-8 tables classify them.
bool is_letter_or_digit(char32_t code) {
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (code < 0x80) return (code >= '0' && code <= '9') || ((code | 0x20) >= 'a' && (code | 0x20) <= 'z');
  return utf8 != nullptr && ::iswalnum_l(static_cast<wint_t>(code), utf8) != 0;
}

// The next code point of UTF-8 `text` at `at`, advancing `at`; U+FFFD for a broken sequence.
char32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
  if (length == 0 || at + length > text.size()) {
    ++at;
    return 0xfffd;
  }
  char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1f : length == 3 ? lead & 0x0f : lead & 0x07;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next >> 6) != 0x2) {
      ++at;
      return 0xfffd;
    }
    code = (code << 6) | (next & 0x3f);
  }
  at += length;
  return code;
}

std::expected<void, std::string> select_registry(Database& database) {
  auto used = database.registry->use(kDefaultNamespace, "registry");
  if (!used) return std::unexpected(used.error().message);
  return {};
}

std::expected<void, std::string> request_only(std::expected<surreal::QueryResponse, surreal::Error> response) {
  if (!response) return std::unexpected(response.error().message);
  return {};
}

}  // namespace

std::string safe_project_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  std::size_t at = 0;
  while (at < name.size()) {
    const std::size_t start = at;
    const char32_t code = next_code_point(name, at);
    if (code == '_' || code == '-' || (code != 0xfffd && is_letter_or_digit(code))) {
      out.append(name.substr(start, at - start));
    } else {
      out.push_back('_');
    }
  }
  return out;
}

std::expected<void, std::string> db_use_project_namespace(Database& database, std::string_view project) {
  // The database name is an RPC parameter, never statement text.
  auto used = database.registry->use(kDefaultNamespace, "project_" + safe_project_name(project));
  if (!used) return std::unexpected(used.error().message);
  return define_code_graph_schema(*database.registry);
}

std::expected<std::vector<nlohmann::json>, std::string> db_list_projects(Database& database) {
  if (auto selected = select_registry(database); !selected) return std::unexpected(selected.error());
  return db_query(*database.registry, "SELECT * FROM project ORDER BY last_ingested DESC;");
}

std::expected<void, std::string> db_upsert_project(Database& database, std::string_view project, const std::string& path,
                                                   const std::optional<std::string>& description) {
  const std::string name = safe_project_name(project);
  if (auto selected = select_registry(database); !selected) return std::unexpected(selected.error());
  static const std::string replace = "DELETE project WHERE name = $name;CREATE project SET " +
                                     assignment_list(records::row_names<ProjectRow>()) +
                                     ", last_ingested = time::now();";
  const ProjectRow row{name, path, "project_" + name, description.value_or(""), std::nullopt};
  // The two statements' own results are not looked at: only a failed request fails.
  return request_only(database.registry->query(replace, row_variables(row)));
}

std::expected<void, std::string> db_update_project_stats(Database& database, std::string_view project,
                                                         const nlohmann::json& stats) {
  const std::string name = safe_project_name(project);
  if (auto selected = select_registry(database); !selected) return std::unexpected(selected.error());
  surreal::Object variables{{"name", name}, {"stats", json_to_surreal_value(stats)}};
  return request_only(database.registry->query(
      "UPDATE project SET stats = $stats, last_ingested = time::now() WHERE name = $name;", std::move(variables)));
}

}  // namespace kestrune::db
