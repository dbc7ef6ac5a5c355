/*
 * Creates libcurl handles and recycles them between requests. A request takes a lane from the
 * pool, owns it while it runs and then releases it, to be kept or destroyed. The share handle
 * lives apart from the pool, one for the process, with its own locks. Both ways to a handle go
 * through the global initialisation first.
 */
#include "net/curl_handles.h"

#include <curl/curl.h>

#include <array>
#include <stdexcept>

namespace kestrune::net::detail {
namespace {

// curl_global_init is not thread-safe in older libcurl; a function-local static runs it once.
struct GlobalInit {
  GlobalInit() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw std::runtime_error("libcurl could not be initialised");
    }
  }
};

// If the constructor throws, the static counts as not initialised and the next call tries again.
void ensure_global_init() { static GlobalInit init; }

struct Share {
  // One mutex for each kind of shared data, indexed by curl_lock_data, so a name lookup does not
  // wait for a TLS session.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  CURLSH* handle = nullptr;

  Share() {
    handle = curl_share_init();
    curl_share_setopt(handle, CURLSHOPT_LOCKFUNC, &Share::lock);
    curl_share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &Share::unlock);
    // libcurl hands this pointer back to the lock callbacks, so the object must stay at its
    // address as long as the handle is in use.
    curl_share_setopt(handle, CURLSHOPT_USERDATA, this);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  // The access kind is ignored: readers lock as exclusively as writers.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Share*>(self)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Share*>(self)->locks[data].unlock();
  }
};

}  // namespace

void* shared_caches() {
  ensure_global_init();
  // Never destroyed: lanes may outlive any static order at exit.
  static Share* share = new Share();
  return share->handle;
}

Lane::Lane() {
  ensure_global_init();
  multi = curl_multi_init();
  easy = curl_easy_init();
  if (!multi || !easy) throw std::runtime_error("libcurl could not create a handle");
}

Lane::~Lane() {
  // The easy handle goes first, then the multi handle, whose cleanup closes the connections it
  // kept.
  if (easy) curl_easy_cleanup(static_cast<CURL*>(easy));
  if (multi) curl_multi_cleanup(static_cast<CURLM*>(multi));
}

std::unique_ptr<Lane> LanePool::acquire(std::string_view origin) {
  {
    std::lock_guard lock(mutex_);
    // Searched from the back, so the lane released last wins; its connection is the likeliest to
    // be still open.
    for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
      if ((*it)->origin == origin) {
        auto lane = std::move(*it);
        // A reverse iterator's base() lies one past its element. For a match at index 1, it.base()
        // is index 2 and next(it).base() is index 1, the slot just emptied.
        idle_.erase(std::next(it).base());
        return lane;
      }
    }
    // With no match the longest-idle lane is taken. Its origin still names the earlier server.
    if (!idle_.empty()) {
      auto lane = std::move(idle_.front());
      idle_.erase(idle_.begin());
      return lane;
    }
  }
  // Made after the lock is released, so creating handles does not hold up other threads.
  return std::make_unique<Lane>();
}

void LanePool::release(std::unique_ptr<Lane> lane) {
  std::lock_guard lock(mutex_);
  // When the pool is full the lane is not moved from, and it is destroyed with the parameter,
  // closing its connections.
  if (idle_.size() < max_idle_) idle_.push_back(std::move(lane));
}

}  // namespace kestrune::net::detail
