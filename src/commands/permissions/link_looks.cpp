#include "commands/permissions/link_looks.h"

#include <fcntl.h>

namespace kestrune::commands::permissions {
namespace {

// Names a chunk holds; a listing shorter than one is looked at on the caller's thread.
constexpr std::size_t kChunkNames = 512;
constexpr int kWorkers = 3;

}  // namespace

LinkLooks::LinkLooks(int folder) : folder_(folder), filling_(std::make_unique<Chunk>()) {}

LinkLooks::~LinkLooks() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

void LinkLooks::look(Chunk& chunk) const {
  for (auto& name : chunk.names) {
    struct stat status {};
    if (::fstatat(folder_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
        status.st_nlink > 1)
      chunk.linked.emplace_back(std::move(name), status);
  }
  chunk.names.clear();
}

void LinkLooks::work() {
  for (;;) {
    Chunk* chunk = nullptr;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return closed_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      chunk = waiting_.front();
      waiting_.pop_front();
    }
    look(*chunk);
  }
}

void LinkLooks::hand_over() {
  Chunk* chunk = chunks_.emplace_back(std::move(filling_)).get();
  filling_ = std::make_unique<Chunk>();
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(chunk);
  }
  if (workers_.empty())
    for (int i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { work(); });
  ready_.notify_one();
}

void LinkLooks::add(std::string_view name) {
  filling_->names.emplace_back(name);
  if (filling_->names.size() >= kChunkNames) hand_over();
}

std::vector<std::pair<std::string, struct stat>> LinkLooks::finish() {
  look(*filling_);
  chunks_.push_back(std::move(filling_));
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
  workers_.clear();  // joined once every chunk handed over is looked at
  std::vector<std::pair<std::string, struct stat>> linked;
  for (auto& chunk : chunks_)
    for (auto& found : chunk->linked) linked.push_back(std::move(found));
  chunks_.clear();
  return linked;
}

}  // namespace kestrune::commands::permissions
