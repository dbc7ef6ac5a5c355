#pragma once
// Owns libcurl's handles. A lane is one multi handle with one easy handle: the multi handle
// keeps the lane's open connections between requests, so a lane taken again for the same
// origin reuses its connection. Idle lanes wait in a pool; concurrent requests use separate
// lanes, because libcurl does not support one connection cache across concurrent threads.
// Name lookups and TLS sessions are shared by every lane.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::net::detail {

struct Lane {
  Lane();
  ~Lane();
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;

  void* multi = nullptr;  // CURLM*
  void* easy = nullptr;   // CURL*
  std::string origin;     // scheme://host:port of the last request
};

// The process-wide share handle (CURLSH*) for name lookups and TLS sessions.
void* shared_caches();

class LanePool {
 public:
  explicit LanePool(std::size_t max_idle) : max_idle_(max_idle) {}

  // An idle lane that last served `origin` if there is one, else any idle lane, else a new one.
  std::unique_ptr<Lane> acquire(std::string_view origin);
  void release(std::unique_ptr<Lane> lane);

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Lane>> idle_;
  std::size_t max_idle_;
};

}  // namespace kestrune::net::detail
