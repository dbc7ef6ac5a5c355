#pragma once
// The status of every name a long listing hands over (a root commit's thousands of files), looked
// at a chunk at a time on a few threads while the listing is still read, to find the regular files
// of more than one name among them: each look is a system call of its own, and one thread alone
// takes longer over them than git takes to list the names.

#include <sys/stat.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kestrune::commands::permissions {

class LinkLooks {
 public:
  // Names below the open folder `folder`, links not followed.
  explicit LinkLooks(int folder);
  ~LinkLooks();
  LinkLooks(const LinkLooks&) = delete;
  LinkLooks& operator=(const LinkLooks&) = delete;

  void add(std::string_view name);
  // Once every name is added: those of regular files of more than one name, in the order added,
  // with their status.
  std::vector<std::pair<std::string, struct stat>> finish();

 private:
  struct Chunk {
    std::vector<std::string> names;
    std::vector<std::pair<std::string, struct stat>> linked;
  };
  void look(Chunk& chunk) const;
  void work();
  void hand_over();

  int folder_;
  std::vector<std::unique_ptr<Chunk>> chunks_;  // in the order added
  std::unique_ptr<Chunk> filling_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Chunk*> waiting_;
  bool closed_ = false;
  std::vector<std::jthread> workers_;
};

}  // namespace kestrune::commands::permissions
