#include "commands/research_pipeline/pipeline_store.h"

#include <algorithm>

namespace kestrune::commands::research_pipeline {

void PipelineStore::insert(const PipelineSession& session) const {
  std::unique_lock lock(shared_->mutex);
  shared_->sessions[session.id] = session;
}

std::optional<PipelineSession> PipelineStore::find(const std::string& id) const {
  std::shared_lock lock(shared_->mutex);
  auto found = shared_->sessions.find(id);
  if (found == shared_->sessions.end()) return std::nullopt;
  return found->second;
}

std::vector<PipelineSession> PipelineStore::list() const {
  std::shared_lock lock(shared_->mutex);
  std::vector<PipelineSession> sessions;
  sessions.reserve(shared_->sessions.size());
  for (const auto& [id, session] : shared_->sessions) sessions.push_back(session);
  std::ranges::stable_sort(sessions, [](const auto& a, const auto& b) { return a.created_at > b.created_at; });
  return sessions;
}

bool PipelineStore::update(const std::string& id, const std::function<void(PipelineSession&)>& change) const {
  std::unique_lock lock(shared_->mutex);
  auto found = shared_->sessions.find(id);
  if (found == shared_->sessions.end()) return false;
  change(found->second);
  return true;
}

void PipelineStore::remove(const std::string& id) const {
  {
    std::unique_lock lock(shared_->mutex);
    shared_->sessions.erase(id);
  }
  std::lock_guard lock(shared_->runs_mutex);
  if (auto run = shared_->runs.find(id); run != shared_->runs.end()) {
    run->second.request_stop();
    shared_->runs.erase(run);
  }
  shared_->chat_locks.erase(id);
}

std::stop_token PipelineStore::begin_run(const std::string& id) const {
  std::lock_guard lock(shared_->runs_mutex);
  return shared_->runs[id].get_token();
}

void PipelineStore::end_run(const std::string& id) const {
  std::lock_guard lock(shared_->runs_mutex);
  shared_->runs.erase(id);
}

std::shared_ptr<std::mutex> PipelineStore::chat_lock(const std::string& id) const {
  std::lock_guard lock(shared_->runs_mutex);
  auto& held = shared_->chat_locks[id];
  if (!held) held = std::make_shared<std::mutex>();
  return held;
}

void set_session_status(const PipelineStore& store, const std::string& id, const std::string& status) {
  store.update(id, [&](PipelineSession& session) { session.status = status; });
}

}  // namespace kestrune::commands::research_pipeline
