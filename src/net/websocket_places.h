#pragma once
// The places a WebSocket server's open connections hold, and who gets one. Strangers (peers that
// have not proved who they are) share a pool capped in all and per address; known peers hold
// places beyond it. A full pool makes room for a newcomer by cutting its oldest stranger, but
// never one inside its grace (a fresh connection's short time to upgrade and send its first
// frame): when every stranger that could give way is inside it, the newcomer is refused, so a
// flood of strangers can slow a slow peer's login but not cut it off halfway.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kestrune::net {

// The caps the book applies (the server's limits, WsServerLimits).
struct PlaceCaps {
  std::size_t max_connections = 64;
  std::size_t max_per_address = 8;
  std::chrono::milliseconds grace{1'000};
};

// Template over the connection's type so that the book is tested without sockets.
template <class Connection>
class PlaceBook {
 public:
  using Clock = std::chrono::steady_clock;
  struct Place {
    // What the per-address cap counts by: the peer's address, or the client a proxy of ours
    // named; empty while that client is not known yet (such a place counts only in all).
    std::string address;
    std::weak_ptr<Connection> connection;
    bool known = false;
    Clock::time_point protected_until{};
  };
  // The outcome of a request for a place. `full` names the cap that was reached, if one was;
  // `evicted` is the stranger that gave its place up (the caller cuts it).
  struct Outcome {
    bool admitted = false;
    const char* full = nullptr;
    std::shared_ptr<Connection> evicted;
  };

  std::mutex mutex;
  std::condition_variable changed;

  // All under `mutex`.
  std::size_t strangers() const { return strangers_; }
  std::size_t known() const { return places_.size() - strangers_; }

  // A newcomer from `address` (empty: not known yet) asks for a place; on admission `id` names it.
  Outcome admit(const std::string& address, std::weak_ptr<Connection> connection, const PlaceCaps& caps,
                Clock::time_point now, std::uint64_t& id) {
    Outcome outcome;
    if (caps.max_connections == 0 || caps.max_per_address == 0) {
      outcome.full = "too many connections";
      return outcome;
    }
    auto victim = places_.end();
    if (!address.empty() && held_by(address) >= caps.max_per_address) {
      outcome.full = "too many connections from one address";
      victim = oldest_unprotected(&address, now);
      if (victim == places_.end()) return outcome;
    } else if (strangers_ >= caps.max_connections) {
      outcome.full = "too many connections";
      victim = oldest_unprotected(nullptr, now);
      if (victim == places_.end()) return outcome;
    }
    if (victim != places_.end()) outcome.evicted = take(victim);
    id = ++next_id_;
    places_.emplace(id, Place{address, std::move(connection), false, now + caps.grace});
    ++strangers_;
    if (!address.empty()) ++strangers_from_[address];
    outcome.admitted = true;
    changed.notify_all();
    return outcome;
  }

  // The place `id` learns its address (a proxy named its client): the per-address cap applies
  // now. Refused, the place is given back. Not admitted either when the place is gone already.
  Outcome settle(std::uint64_t id, const std::string& address, const PlaceCaps& caps, Clock::time_point now) {
    Outcome outcome;
    auto it = places_.find(id);
    if (it == places_.end()) return outcome;
    if (held_by(address) >= caps.max_per_address) {
      outcome.full = "too many connections from one address";
      auto victim = oldest_unprotected(&address, now);
      if (victim == places_.end()) {
        release(it);
        return outcome;
      }
      outcome.evicted = take(victim);
    }
    it->second.address = address;
    ++strangers_from_[address];
    outcome.admitted = true;
    return outcome;
  }

  // Its grace lasts until `until` (from the upgrade); a time gone by ends it (once it has spoken).
  void protect(std::uint64_t id, Clock::time_point until) {
    if (auto it = places_.find(id); it != places_.end()) it->second.protected_until = until;
  }

  void mark_known(std::uint64_t id) {
    auto it = places_.find(id);
    if (it == places_.end() || it->second.known) return;
    it->second.known = true;
    forget_stranger(it->second.address);
    changed.notify_all();
  }

  // Gives the place back; nothing when it was given already.
  void release(std::uint64_t id) {
    if (auto it = places_.find(id); it != places_.end()) release(it);
  }

  // Every connection that holds a place.
  template <class Visit>
  void each(Visit visit) const {
    for (const auto& [id, place] : places_)
      if (auto held = place.connection.lock()) visit(std::move(held));
  }

 private:
  using Places = std::map<std::uint64_t, Place>;

  std::size_t held_by(const std::string& address) const {
    auto it = strangers_from_.find(address);
    return it == strangers_from_.end() ? 0 : it->second;
  }

  void forget_stranger(const std::string& address) {
    --strangers_;
    if (address.empty()) return;
    if (auto it = strangers_from_.find(address); it != strangers_from_.end() && --it->second == 0)
      strangers_from_.erase(it);
  }

  void release(typename Places::iterator at) {
    if (!at->second.known) forget_stranger(at->second.address);
    places_.erase(at);
    changed.notify_all();
  }

  std::shared_ptr<Connection> take(typename Places::iterator at) {
    auto held = at->second.connection.lock();
    release(at);
    return held;
  }

  // The stranger that came first (from `address` when given) and is past its grace, or none.
  typename Places::iterator oldest_unprotected(const std::string* address, Clock::time_point now) {
    for (auto it = places_.begin(); it != places_.end(); ++it) {
      const Place& place = it->second;
      if (place.known || place.protected_until > now) continue;
      if (address && place.address != *address) continue;
      return it;
    }
    return places_.end();
  }

  Places places_;
  std::size_t strangers_ = 0;
  std::unordered_map<std::string, std::size_t> strangers_from_;
  std::uint64_t next_id_ = 0;
};

}  // namespace kestrune::net
