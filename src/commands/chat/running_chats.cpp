#include "commands/chat/running_chats.h"

#include <map>
#include <mutex>

namespace kestrune::commands::chat {
namespace {

std::mutex chats_mutex;
std::uint64_t next_id = 0;
std::map<std::uint64_t, std::stop_source>& chats() {
  static std::map<std::uint64_t, std::stop_source> running;
  return running;
}

}  // namespace

RunningChat::RunningChat() {
  std::lock_guard lock(chats_mutex);
  id_ = ++next_id;
  chats().emplace(id_, source_);
}

RunningChat::~RunningChat() {
  std::lock_guard lock(chats_mutex);
  chats().erase(id_);
}

std::size_t stop_running_chats() {
  std::lock_guard lock(chats_mutex);
  for (auto& [id, source] : chats()) source.request_stop();
  return chats().size();
}

}  // namespace kestrune::commands::chat
