#include "commands/agent/session/after_run_index.h"

#include <filesystem>
#include <mutex>

#include "base/logger.h"
#include "commands/agent/session/background_tasks.h"
#include "db/cloud.h"
#include "db/database.h"
#include "db/embed_progress_event.h"
#include "db/projects.h"
#include "db/query.h"
#include "ingest/languages/language.h"
#include "ingest/languages/parse_file.h"
#include "ingest/writer.h"
#include "shell/app_handle.h"
#include "state/app_state.h"
#include "tools/agent_conversions.h"

namespace kestrune::commands::agent::session {
namespace {

using nlohmann::json;

auto logger() { return base::logger_for("kestrune_lib::commands::agent"); }

std::mutex seams_mutex;
CodeGraphQueries& installed_queries() {
  static CodeGraphQueries queries;
  return queries;
}
AutoSyncTask& installed_sync_task() {
  static AutoSyncTask task;
  return task;
}

void emit(shell::AppHandle& app, const json& payload) {
  try {
    shell::emit(app, db::kEmbedProgress, payload);
  } catch (...) {
    // The page not hearing of the progress changes nothing in the graph.
  }
}

// The registered project name of `project`, matched byte for byte on its path.
std::optional<std::string> registered_name(db::Database& database, const std::string& project) {
  auto projects = db::db_list_projects(database);
  if (!projects) return std::nullopt;
  for (const auto& record : *projects) {
    if (!record.is_object()) continue;
    auto path = record.find("path");
    auto name = record.find("name");
    if (path != record.end() && path->is_string() && *path == project && name != record.end() && name->is_string()) {
      return name->get<std::string>();
    }
  }
  return std::nullopt;
}

bool positive_count(const json& value) {
  return (value.is_number_unsigned() && value.get<std::uint64_t>() > 0) ||
         (value.is_number_integer() && value.get<std::int64_t>() > 0);
}

// Re-parses and writes one edited file; true when its rows were written.
bool reindex_one(db::surreal::Client& client, const std::string& project, const std::string& edited) {
  namespace fs = std::filesystem;
  const fs::path joined = fs::path(project) / edited;
  std::error_code error;
  if (!fs::exists(joined, error) || error) return false;
  const auto language = ingest::languages::from_extension(
      ingest::languages::extension_of(joined.filename().string()));
  if (language == ingest::languages::Language::Unknown) return false;
  (void)db::db_query_bound(client, "DELETE code_function WHERE file = $path;", {{"path", edited}});
  (void)db::db_query_bound(client, "DELETE code_file WHERE path = $path;", {{"path", edited}});
  auto parsed = ingest::languages::parse_file(joined.string(), edited, language, true);
  if (!parsed) return false;
  std::vector<ingest::writer::FileRow> files{{parsed->path, parsed->language, parsed->line_count}};
  return ingest::writer::write_graph(client, std::move(files), std::move(parsed->functions),
                                     std::move(parsed->calls))
      .has_value();
}

}  // namespace

void set_code_graph_queries(CodeGraphQueries queries) {
  std::lock_guard lock(seams_mutex);
  installed_queries() = std::move(queries);
}

CodeGraphQueries code_graph_queries() {
  std::lock_guard lock(seams_mutex);
  return installed_queries();
}

void set_auto_sync_task(AutoSyncTask task) {
  std::lock_guard lock(seams_mutex);
  installed_sync_task() = std::move(task);
}

bool project_in_folder(std::string_view project, std::string_view folder) {
  while (folder.size() > 1 && folder.ends_with('/')) folder.remove_suffix(1);
  if (folder.empty() || !project.starts_with(folder)) return false;
  return project.size() == folder.size() || folder == "/" || project[folder.size()] == '/';
}

void reindex_edited_files(const std::string& project, shell::AppHandle& app, const std::set<std::string>& edited,
                          const db::EmbeddingConfig& embeddings) {
  if (edited.empty()) return;
  auto handle = app.state<db::DatabaseHandle>();
  if (!handle) return;
  const auto queries = code_graph_queries();
  if (!queries.get_stats) return;
  std::vector<json> unembedded;
  std::string name;
  {
    auto guard = handle->lock();
    auto found = registered_name(*guard, project);
    if (!found) return;
    name = *found;
    if (!db::db_use_project_namespace(*guard, name)) return;
    auto stats = queries.get_stats(*guard->registry);
    if (!stats || !stats->is_object() || !positive_count(stats->value("functions", json()))) return;
    std::uint64_t updated = 0;
    for (const auto& path : edited) {
      // The model names these paths; nothing outside the project is read into the graph.
      if (!project_in_folder((std::filesystem::path(project) / path).lexically_normal().string(), project)) continue;
      if (reindex_one(*guard->registry, project, path)) ++updated;
    }
    if (updated == 0) return;
    logger()->info("Auto-updated {} files in code graph after session end", updated);
    if (!queries.get_unembedded) return;
    auto pending = queries.get_unembedded(*guard->registry, kReindexEmbedLimit);
    if (!pending || pending->empty()) return;
    unembedded = std::move(*pending);
  }
  const auto texts = code_function_embed_text(
      unembedded, [](std::string_view function, std::string_view file, std::string_view code,
                     const std::vector<std::string>& tags) {
        return db::function_embedding_text(function, file, std::string(code), tags);
      });
  std::vector<std::string> ids;
  for (const auto& record : unembedded) {
    ids.push_back(record.contains("id") && record["id"].is_string() ? record["id"].get<std::string>()
                                                                   : record.value("id", json()).dump());
  }
  const std::size_t total = texts.size();
  emit(app, {{"phase", "auto-generating"},
             {"total_to_embed", total},
             {"message", "Auto-embedding " + std::to_string(total) + " updated functions..."}});
  auto vectors = db::embed_texts(embeddings, texts);
  if (!vectors) {
    logger()->warn("Auto-embed skipped (embedding service unavailable): {}", vectors.error());
    emit(app, {{"phase", "auto-skipped"}, {"message", "Auto-embed skipped: " + vectors.error()}});
    return;
  }
  std::vector<std::pair<std::string, db::Embedding>> pairs;
  for (std::size_t i = 0; i < ids.size() && i < vectors->size(); ++i) pairs.emplace_back(ids[i], (*vectors)[i]);
  if (queries.store_embeddings) {
    auto guard = handle->lock();
    // Another user of the store may have selected another database meanwhile.
    if (db::db_use_project_namespace(*guard, name)) (void)queries.store_embeddings(*guard->registry, std::move(pairs));
  }
  logger()->info("Auto-embedded {} functions after session end", total);
  emit(app, {{"phase", "auto-complete"}, {"total_embedded", total}, {"total_to_embed", total}});
}

void auto_sync_after_session(shell::AppHandle& app, const std::string& project) {
  auto state = app.state<state::AppState>();
  if (!state) return;
  std::vector<std::string> sync_projects;
  bool sync_embeddings = false;
  const bool wanted = state->cloud_db->read([&](const std::shared_ptr<db::CloudState>& slot) {
    if (!slot || !slot->config || slot->config->sync_projects.empty() || !slot->client) return false;
    sync_projects = slot->config->sync_projects;
    sync_embeddings = slot->config->sync_embeddings;
    return true;
  });
  if (!wanted) return;
  auto handle = app.state<db::DatabaseHandle>();
  if (!handle) return;
  std::optional<std::string> name;
  {
    auto guard = handle->lock();
    auto projects = db::db_list_projects(*guard);
    if (!projects) return;
    for (const auto& record : *projects) {
      if (!record.is_object() || !record.contains("path") || !record["path"].is_string()) continue;
      if (!project_in_folder(project, record["path"].get<std::string>())) continue;
      if (record.contains("name") && record["name"].is_string()) name = record["name"].get<std::string>();
      break;
    }
  }
  if (!name || std::find(sync_projects.begin(), sync_projects.end(), *name) == sync_projects.end()) return;
  AutoSyncTask task;
  {
    std::lock_guard lock(seams_mutex);
    task = installed_sync_task();
  }
  if (task) {
    task(app, *name, sync_embeddings);
    return;
  }
  auto_sync_project(app.shared_from_this(), *name, sync_embeddings);
}

}  // namespace kestrune::commands::agent::session
