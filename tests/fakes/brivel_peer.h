#pragma once
// The Node.js paired device and loopback relay of tests/fakes/brivel-peer, driven over their
// standard input and output one JSON line at a time.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process/piped_child.h"

#ifndef KESTRUNE_BRIVEL_PEER_DIR
#error "KESTRUNE_BRIVEL_PEER_DIR names tests/fakes/brivel-peer"
#endif

namespace kestrune::fakes {

class NodeLine {
 public:
  explicit NodeLine(std::vector<std::string> args) {
    std::vector<std::string> all = {std::string(KESTRUNE_BRIVEL_PEER_DIR) + "/peer.mjs"};
    all.insert(all.end(), args.begin(), args.end());
    auto child = process::PipedChild::start("node", all);
    if (child) child_ = std::move(*child);
  }
  bool started() const { return child_ != nullptr; }
  void send(const nlohmann::json& command) { (void)child_->write_all(command.dump() + "\n"); }
  // The next printed line holding `key`, skipping others; null on time-out or end.
  nlohmann::json next(const std::string& key, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return nullptr;
      auto line = child_->read_line(left);
      auto* text = std::get_if<std::string>(&line);
      if (!text) return nullptr;
      auto value = nlohmann::json::parse(*text, nullptr, false);
      if (value.is_object() && value.contains(key)) return value;
      seen_.push_back(std::move(value));
    }
  }
  const std::vector<nlohmann::json>& skipped() const { return seen_; }

 private:
  std::unique_ptr<process::PipedChild> child_;
  std::vector<nlohmann::json> seen_;
};

// A relay on a free loopback port; with a certificate and key it speaks wss.
class NodeRelay {
 public:
  explicit NodeRelay(std::optional<std::pair<std::string, std::string>> tls = std::nullopt)
      : line_(tls ? std::vector<std::string>{"relay", tls->first, tls->second} : std::vector<std::string>{"relay"}),
        scheme_(tls ? "wss" : "ws") {
    auto listening = line_.next("listening");
    if (!listening.is_null()) port_ = listening["listening"].get<int>();
  }
  std::string url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  void close_all() { line_.send({{"close", true}}); }
  // A hostile relay. A client is named by the public key of its Hello (hex). Every data frame so
  // far that the client did not send goes to it again (answers how many went out); the next data
  // frame gets another type byte; every data frame the client sends from now on also comes back.
  int replay_to(const std::string& public_key_hex) {
    line_.send({{"replay", public_key_hex}});
    auto replayed = line_.next("replayed");
    return replayed.is_null() ? -1 : replayed["replayed"].get<int>();
  }
  void retype_next(int code) {
    line_.send({{"retype", code}});
    line_.next("retyping");
  }
  // Every later upgrade is answered with this HTTP status; 0 accepts again.
  void refuse(int status) {
    line_.send({{"refuse", status}});
    line_.next("refusing");
  }
  // Every later upgrade is left unanswered; upgrade_stalled waits for one to come.
  void stall() {
    line_.send({{"stall", true}});
    line_.next("stalling");
  }
  bool upgrade_stalled() { return !line_.next("stalled").is_null(); }
  void reflect_to(const std::string& public_key_hex) {
    line_.send({{"reflect", public_key_hex}});
    line_.next("reflecting");
  }

 private:
  NodeLine line_;
  std::string scheme_;
  int port_ = 0;
};

// A paired device whose own relay endpoint is `relay_url`.
class NodePeer {
 public:
  explicit NodePeer(const std::string& relay_url, std::string name = "Node peer") : line_({"device", relay_url, name}) {
    auto qr = line_.next("qr");
    if (!qr.is_null()) qr_ = qr["qr"].get<std::string>();
  }
  const std::string& qr_json() const { return qr_; }
  // Accepts the desktop's pairing record; answers the room id.
  std::string pair(const std::string& desktop_qr) {
    line_.send({{"pair", desktop_qr}});
    auto paired = line_.next("paired");
    return paired.is_null() ? std::string() : paired["paired"].get<std::string>();
  }
  bool connect() {
    line_.send({{"connect", true}});
    return !line_.next("connected").is_null();
  }
  void send(const nlohmann::json& message) { line_.send({{"send", message}}); }
  void flood(int count, const nlohmann::json& message) {
    line_.send({{"flood", count}, {"send", message}});
    line_.next("flooded");
  }
  void resend() { line_.send({{"resend", true}}); }
  // One frame of `bytes` bytes in all, answered once it went out.
  bool big(std::size_t bytes) {
    line_.send({{"big", bytes}});
    return !line_.next("sent").is_null();
  }
  void ping() { line_.send({{"ping", true}}); }
  void raw(const std::string& hex) { line_.send({{"raw", hex}}); }
  // The same bytes `count` times, answered once all went out.
  void flood_raw(int count, const std::string& hex) {
    line_.send({{"flood", count}, {"raw", hex}});
    line_.next("flooded");
  }
  void close() { line_.send({{"close", true}}); }
  nlohmann::json next(const std::string& key, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return line_.next(key, timeout);
  }

 private:
  NodeLine line_;
  std::string qr_;
};

// A self-signed certificate for 127.0.0.1 made by the openssl program; its PEM is the trust anchor.
inline std::optional<std::pair<std::string, std::string>> make_loopback_certificate(const std::filesystem::path& dir) {
  const auto cert = (dir / "relay-cert.pem").string();
  const auto key = (dir / "relay-key.pem").string();
  const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                              "-addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout " + key + " -out " + cert +
                              " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  return std::make_pair(cert, key);
}

}  // namespace kestrune::fakes
