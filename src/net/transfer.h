#pragma once
// One request in flight on a lane, driven by the thread that reads it: nothing moves on the
// network unless the reader asks for the headers or the next piece of the body.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/curl_handles.h"
#include "net/http_types.h"

namespace kestrune::net::detail {

struct TransferSettings {
  std::chrono::milliseconds timeout{0};  // 0: none
  std::optional<std::chrono::milliseconds> idle_timeout;
  Headers default_headers;
  std::optional<std::string> ca_file;
};

// A body's buffer is sized once from its Content-Length, within reason (the header is the peer's
// word), with a little room past the end so that parsers reading ahead of the last byte (simdjson
// reads 64 bytes on) can read the body where it lies.
inline constexpr std::uint64_t kMostReservedBody = std::uint64_t{256} << 20;
inline constexpr std::size_t kBodySlack = 64;
// Up to this length the buffer is sized when the body's first bytes come, before anyone asks for
// the body, so that what comes with the headers is never moved. Longer bodies are mostly read
// piece by piece (downloads, streams), where a buffer for the whole would only be handed on with
// the first piece; `read_all` sizes its own for them.
inline constexpr std::uint64_t kMostSizedAtFirstBytes = std::uint64_t{4} << 20;
// The Content-Length header as a number, when there is one that is.
std::optional<std::uint64_t> announced_length(const Headers& headers);

class Transfer {
 public:
  // Checks the request and starts it; nothing is sent when the check fails.
  static std::expected<std::unique_ptr<Transfer>, Error> start(std::shared_ptr<LanePool> pool,
                                                                Request request,
                                                                const TransferSettings& settings);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Waits until the final response's status line and headers have arrived.
  std::expected<void, Error> wait_for_headers();
  int status() const { return status_; }
  const Headers& headers() const { return headers_; }

  // The next piece of the body; nothing at its end. A failure is reported once, then the end.
  std::expected<std::optional<std::string>, Error> next_chunk();
  // Hands the rest of the body to `sink` piece by piece, straight from libcurl's buffer. A sink
  // that answers false ends the exchange; that is no error.
  std::expected<void, Error> read_each(const std::function<bool(std::string_view)>& sink);
  // What of the body came in with the headers, handed over with its buffer (sized from the
  // announced length when the body's first bytes came, so the rest fits without moving it).
  std::string take_received() { return std::exchange(received_, {}); }

 private:
  Transfer() = default;
  // Takes the request's body over rather than copying it.
  std::optional<Error> configure(Request& request, const TransferSettings& settings);
  template <class Ready>
  void drive(Ready ready);
  void collect_result();
  void abort();
  void detach();
  void touch();
  std::optional<Error> failure() const;

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
  static int on_progress(void* self, std::int64_t down_total, std::int64_t down_now,
                         std::int64_t up_total, std::int64_t up_now);
  // One multipart part's data, read by libcurl as it sends.
  struct FormSource {
    std::string data;
    std::size_t at = 0;
  };
  static std::size_t read_form_part(char* buffer, std::size_t size, std::size_t items, void* source);
  static int seek_form_part(void* source, std::int64_t offset, int origin);

  std::shared_ptr<LanePool> pool_;
  std::unique_ptr<Lane> lane_;
  bool attached_ = false;
  void* header_list_ = nullptr;  // curl_slist*
  void* form_ = nullptr;         // curl_mime*
  std::vector<std::unique_ptr<FormSource>> form_sources_;
  std::string body_;
  std::string error_buffer_;
  std::string proxy_;    // the proxy's address libcurl goes through, as the environment or memory gave it
  std::string ca_file_;  // kept for the TLS hook while the transfer runs

  int status_ = 0;
  Headers headers_;
  Headers pending_headers_;
  bool headers_done_ = false;
  std::string received_;
  bool received_sized_ = false;  // the buffer is sized from the announced length once
  const std::function<bool(std::string_view)>* sink_ = nullptr;  // set while read_each runs
  bool sink_refused_ = false;
  bool finished_ = false;
  int result_ = 0;  // CURLcode
  bool failure_reported_ = false;

  std::stop_token stop_;
  std::unique_ptr<std::stop_callback<std::function<void()>>> wake_on_stop_;
  bool cancelled_ = false;
  std::optional<std::chrono::milliseconds> idle_timeout_;
  std::chrono::steady_clock::time_point last_activity_;
  std::int64_t last_down_ = 0;
  std::int64_t last_up_ = 0;
  bool idle_expired_ = false;
};

}  // namespace kestrune::net::detail
