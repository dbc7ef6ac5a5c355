#include "net/transfer.h"

#include <cstdio>
#include <cstring>

#include <curl/curl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <type_traits>
#include <utility>

#include "base/proxy_environment.h"
#include "net/header_rules.h"
#include "net/web_address.h"

namespace kestrune::net::detail {
namespace {


static_assert(std::is_same_v<curl_off_t, std::int64_t>);

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds max_poll{200};

CURL* easy_of(Lane& lane) { return static_cast<CURL*>(lane.easy); }
CURLM* multi_of(Lane& lane) { return static_cast<CURLM*>(lane.multi); }

Error invalid(std::string message) { return {ErrorKind::InvalidRequest, std::move(message)}; }

// scheme://host:port of an absolute http or https URL; the key under which lanes are reused.
std::expected<std::string, Error> origin_of(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (auto code = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0); code != CURLUE_OK) {
    return std::unexpected(invalid(std::string("invalid URL: ") + curl_url_strerror(code)));
  }
  auto part = [&](CURLUPart which, unsigned flags) {
    char* text = nullptr;
    std::string value;
    if (curl_url_get(parsed.get(), which, &text, flags) == CURLUE_OK && text) value = text;
    curl_free(text);
    return value;
  };
  std::string scheme = part(CURLUPART_SCHEME, 0);
  if (scheme != "http" && scheme != "https") {
    return std::unexpected(invalid("unsupported URL scheme: " + scheme));
  }
  return scheme + "://" + part(CURLUPART_HOST, 0) + ":" + part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

std::string trim(std::string_view text) {
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// The status code of a line such as "HTTP/1.1 200 OK" or "HTTP/2 204".
std::optional<int> status_of(std::string_view line) {
  if (!line.starts_with("HTTP/")) return std::nullopt;
  auto space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return std::nullopt;
  int code = 0;
  auto digits = line.substr(space + 1, 3);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
  if (ec != std::errc() || end != digits.data() + 3) return std::nullopt;
  return code;
}

Error error_for(CURLcode code, const std::string& detail) {
  std::string message = detail.empty() ? curl_easy_strerror(code) : detail;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return {ErrorKind::Timeout, message};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return {ErrorKind::Connect, message};
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return {ErrorKind::InvalidRequest, message};
    default:
      return {ErrorKind::Transport, message};
  }
}


// Opens the socket only for a public peer; curl then reports a connection failure.
curl_socket_t open_public_socket(void*, curlsocktype purpose, curl_sockaddr* address) {
  if (purpose != CURLSOCKTYPE_IPCXN || address == nullptr) return CURL_SOCKET_BAD;
  char text[INET6_ADDRSTRLEN] = {};
  const void* raw = nullptr;
  if (address->family == AF_INET) {
    raw = &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr;
  } else if (address->family == AF_INET6) {
    raw = &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr;
  }
  if (raw == nullptr || inet_ntop(address->family, raw, text, sizeof text) == nullptr) return CURL_SOCKET_BAD;
  if (is_local_ip_literal(text)) return CURL_SOCKET_BAD;
  return socket(address->family, address->socktype, address->protocol);
}

}  // namespace

std::expected<std::unique_ptr<Transfer>, Error> Transfer::start(std::shared_ptr<LanePool> pool,
                                                                Request request,
                                                                const TransferSettings& settings) {
  auto origin = origin_of(request.url);
  if (!origin) return std::unexpected(origin.error());
  if (!is_token(request.method)) return std::unexpected(invalid("invalid request method"));
  if (!request.form.empty() && !request.body.empty()) {
    return std::unexpected(invalid("a request has either a body or a form, not both"));
  }

  std::unique_ptr<Transfer> transfer(new Transfer());
  transfer->pool_ = std::move(pool);
  transfer->lane_ = transfer->pool_->acquire(*origin);
  transfer->lane_->origin = *origin;
  if (auto error = transfer->configure(request, settings)) return std::unexpected(*error);

  transfer->stop_ = request.stop;
  transfer->idle_timeout_ = request.idle_timeout ? request.idle_timeout : settings.idle_timeout;
  transfer->touch();
  if (transfer->stop_.stop_possible()) {
    void* multi = transfer->lane_->multi;
    transfer->wake_on_stop_ = std::make_unique<std::stop_callback<std::function<void()>>>(
        transfer->stop_, std::function<void()>([multi] { curl_multi_wakeup(static_cast<CURLM*>(multi)); }));
  }
  if (curl_multi_add_handle(multi_of(*transfer->lane_), easy_of(*transfer->lane_)) != CURLM_OK) {
    return std::unexpected(Error{ErrorKind::Transport, "libcurl refused the request"});
  }
  transfer->attached_ = true;
  return transfer;
}

std::optional<Error> Transfer::configure(Request& request, const TransferSettings& settings) {
  // Headers first: a value that could split a header stops the request before anything is set.
  curl_slist* list = nullptr;
  auto add = [&](const std::string& line) { list = curl_slist_append(list, line.c_str()); };
  auto overridden = [&](const Header& header) {
    return std::ranges::any_of(request.headers, [&](const Header& h) { return same_header_name(h.name, header.name); });
  };
  std::vector<const Header*> all;
  for (const auto& header : settings.default_headers) {
    if (!overridden(header)) all.push_back(&header);
  }
  for (const auto& header : request.headers) all.push_back(&header);
  for (const Header* header : all) {
    if (!is_token(header->name)) {
      curl_slist_free_all(list);
      return invalid("invalid header name");
    }
    if (!is_header_value(header->value)) {
      curl_slist_free_all(list);
      return invalid("invalid value for header " + header->name);
    }
    // "Name;" is libcurl's way to send a header whose value is empty.
    add(header->value.empty() ? header->name + ";" : header->name + ": " + header->value);
  }
  add("Expect:");  // no 100-continue round trip before large bodies
  bool has_content_type = std::ranges::any_of(all, [](const Header* h) { return same_header_name(h->name, "Content-Type"); });
  header_list_ = list;

  CURL* easy = easy_of(*lane_);
  curl_easy_reset(easy);
  error_buffer_.assign(CURL_ERROR_SIZE, '\0');
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer_.data());
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);  // the path goes out exactly as given
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_SHARE, shared_caches());
  // A proxy with a password left the environment at start, where libcurl would look for it; it
  // is given here from memory, beside the hosts that go without it.
  const std::string_view scheme = std::string_view(lane_->origin).substr(0, lane_->origin.find("://"));
  if (auto proxy = base::proxy_for_scheme(scheme)) {
    proxy_ = std::move(proxy->value);
    if (proxy->hidden) {
      curl_easy_setopt(easy, CURLOPT_PROXY, proxy_.c_str());
      if (auto hosts = base::no_proxy_hosts()) curl_easy_setopt(easy, CURLOPT_NOPROXY, hosts->c_str());
    }
  }
  if (settings.ca_file) {
    // The file beside the system's anchors, which the hashed folder gives one by one as the chain
    // needs them: reading the whole system bundle would cost more than the exchange itself.
    ca_file_ = *settings.ca_file;
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file_.c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, X509_get_default_cert_dir());
  }
  if (auto timeout = request.timeout.value_or(settings.timeout); timeout.count() > 0) {
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  }
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  if (request.refuse_local_peers) {
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &open_public_socket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, nullptr);
    // A kept connection was opened without this check.
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  }

  const std::string& method = request.method;
  if (!request.form.empty()) {
    curl_mime* form = curl_mime_init(easy);
    for (auto& part : request.form) {
      curl_mimepart* field = curl_mime_addpart(form);
      curl_mime_name(field, part.name.c_str());
      // libcurl reads each part from the transfer's own copy of the request's data, moved here,
      // so that a large part is never copied.
      auto& source = *form_sources_.emplace_back(std::make_unique<FormSource>(std::move(part.data)));
      curl_mime_data_cb(field, static_cast<curl_off_t>(source.data.size()), &Transfer::read_form_part,
                        &Transfer::seek_form_part, nullptr, &source);
      if (part.filename) curl_mime_filename(field, part.filename->c_str());
      if (part.content_type) curl_mime_type(field, part.content_type->c_str());
    }
    form_ = form;
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, form);
  } else if (method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (method == "POST" || !request.body.empty()) {
    body_ = std::move(request.body);  // libcurl reads it from here, so it is never copied
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body_.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    // libcurl would otherwise label the body as a URL-encoded form.
    if (!has_content_type) list = curl_slist_append(list, "Content-Type:");
  }
  header_list_ = list;
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
  if (method != "GET" && method != "HEAD" && method != "POST") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  return std::nullopt;
}

Transfer::~Transfer() {
  wake_on_stop_.reset();
  detach();
  if (lane_) {
    curl_easy_reset(easy_of(*lane_));
    pool_->release(std::move(lane_));
  }
  curl_slist_free_all(static_cast<curl_slist*>(header_list_));
  curl_mime_free(static_cast<curl_mime*>(form_));
}

std::size_t Transfer::read_form_part(char* buffer, std::size_t size, std::size_t items, void* source) {
  auto& part = *static_cast<FormSource*>(source);
  const std::size_t count = std::min(size * items, part.data.size() - part.at);
  std::memcpy(buffer, part.data.data() + part.at, count);
  part.at += count;
  return count;
}

int Transfer::seek_form_part(void* source, std::int64_t offset, int origin) {
  auto& part = *static_cast<FormSource*>(source);
  if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > part.data.size()) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  part.at = static_cast<std::size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

void Transfer::touch() { last_activity_ = Clock::now(); }

void Transfer::detach() {
  if (attached_) {
    curl_multi_remove_handle(multi_of(*lane_), easy_of(*lane_));
    attached_ = false;
  }
}

void Transfer::abort() {
  finished_ = true;
  result_ = CURLE_ABORTED_BY_CALLBACK;
  detach();  // an unfinished transfer's connection is closed, never reused
}

void Transfer::collect_result() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_of(*lane_), &left)) {
    if (message->msg == CURLMSG_DONE) {
      finished_ = true;
      result_ = message->data.result;
    }
  }
  if (finished_) detach();
}

template <class Ready>
void Transfer::drive(Ready ready) {
  while (!finished_ && !ready()) {
    if (stop_.stop_requested()) {
      cancelled_ = true;
      return abort();
    }
    auto poll = max_poll;
    if (idle_timeout_) {
      auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_activity_);
      if (quiet >= *idle_timeout_) {
        idle_expired_ = true;
        return abort();
      }
      poll = std::min(poll, *idle_timeout_ - quiet);
    }
    int running = 0;
    if (CURLMcode code = curl_multi_perform(multi_of(*lane_), &running); code != CURLM_OK) {
      error_buffer_ = curl_multi_strerror(code);
      finished_ = true;
      result_ = CURLE_RECV_ERROR;
      return detach();
    }
    collect_result();
    if (finished_ || ready()) return;
    curl_multi_poll(multi_of(*lane_), nullptr, 0, static_cast<int>(std::max<long>(1, poll.count())), nullptr);
  }
}

std::optional<Error> Transfer::failure() const {
  if (!finished_ || result_ == CURLE_OK) return std::nullopt;
  if (cancelled_) return Error{ErrorKind::Cancelled, "request cancelled"};
  if (idle_expired_) {
    return Error{ErrorKind::IdleTimeout,
                 "no data moved for " + std::to_string(idle_timeout_->count()) + " ms"};
  }
  // libcurl repeats an address it cannot read as it was given ("Unsupported proxy syntax in
  // 'http://user:pass@word@host'"), the proxy's among them, scheme or none: no login leaves in
  // what is shown or logged of it.
  Error error = error_for(static_cast<CURLcode>(result_), error_buffer_.c_str());
  error.message = base::hide_logins(error.message, proxy_);
  return error;
}

std::expected<void, Error> Transfer::wait_for_headers() {
  drive([this] { return headers_done_; });
  if (headers_done_) return {};
  if (auto error = failure()) return std::unexpected(*error);
  return std::unexpected(Error{ErrorKind::Transport, "the response ended before its headers"});
}

std::expected<std::optional<std::string>, Error> Transfer::next_chunk() {
  drive([this] { return !received_.empty(); });
  if (!received_.empty()) return std::optional<std::string>(std::exchange(received_, {}));
  if (auto error = failure(); error && !failure_reported_) {
    failure_reported_ = true;
    return std::unexpected(*error);
  }
  return std::optional<std::string>();
}

std::expected<void, Error> Transfer::read_each(const std::function<bool(std::string_view)>& sink) {
  if (!received_.empty()) {
    const std::string first = std::exchange(received_, {});
    if (!sink(first)) {
      failure_reported_ = true;
      abort();
      return {};
    }
  }
  sink_ = &sink;
  drive([this] { return sink_refused_; });
  sink_ = nullptr;
  if (sink_refused_) {
    failure_reported_ = true;  // the write error that stopped libcurl is the sink's own doing
    return {};
  }
  if (auto error = failure(); error && !failure_reported_) {
    failure_reported_ = true;
    return std::unexpected(*error);
  }
  return {};
}

std::optional<std::uint64_t> announced_length(const Headers& headers) {
  const auto text = find_header(headers, "Content-Length");
  if (!text || text->empty()) return std::nullopt;
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), length);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return length;
}

std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* self) {
  auto& transfer = *static_cast<Transfer*>(self);
  std::string_view line(data, size * count);
  transfer.touch();
  if (transfer.headers_done_) return line.size();  // trailers of a chunked body
  if (auto status = status_of(line)) {
    transfer.status_ = *status;
    transfer.pending_headers_.clear();
  } else if (line == "\r\n" || line == "\n") {
    if (transfer.status_ >= 200) {  // 1xx answers are followed by the real one
      transfer.headers_ = std::move(transfer.pending_headers_);
      transfer.headers_done_ = true;
    }
    transfer.pending_headers_.clear();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    transfer.pending_headers_.push_back({trim(line.substr(0, colon)), trim(line.substr(colon + 1))});
  }
  return line.size();
}

std::size_t Transfer::on_body(char* data, std::size_t size, std::size_t count, void* self) {
  auto& transfer = *static_cast<Transfer*>(self);
  transfer.touch();
  if (transfer.sink_) {
    if (!(*transfer.sink_)(std::string_view(data, size * count))) {
      transfer.sink_refused_ = true;
      return 0;  // libcurl ends the transfer
    }
    return size * count;
  }
  if (!transfer.received_sized_) {
    transfer.received_sized_ = true;
    if (const auto length = announced_length(transfer.headers_); length && *length <= kMostSizedAtFirstBytes)
      transfer.received_.reserve(static_cast<std::size_t>(*length) + kBodySlack);
  }
  transfer.received_.append(data, size * count);
  return size * count;
}

int Transfer::on_progress(void* self, std::int64_t, std::int64_t down_now, std::int64_t,
                          std::int64_t up_now) {
  auto& transfer = *static_cast<Transfer*>(self);
  if (down_now != transfer.last_down_ || up_now != transfer.last_up_) {
    transfer.last_down_ = down_now;
    transfer.last_up_ = up_now;
    transfer.touch();
  }
  if (transfer.stop_.stop_requested()) {
    transfer.cancelled_ = true;
    return 1;
  }
  if (transfer.idle_timeout_ && Clock::now() - transfer.last_activity_ >= *transfer.idle_timeout_) {
    transfer.idle_expired_ = true;
    return 1;
  }
  return 0;
}

}  // namespace kestrune::net::detail
