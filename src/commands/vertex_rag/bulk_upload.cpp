#include "commands/vertex_rag/bulk_upload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "base/utf8.h"
#include "net/error_message.h"
#include "net/http_client.h"
#include "net/http_reason.h"
#include "net/sse_lines.h"
#include "process/child_process.h"
#include "process/secret_env.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::vertex_rag {
namespace {

struct SettingsSlot {
  std::mutex mutex;
  BulkUploadSettings value;
};
SettingsSlot& settings_slot() {
  static SettingsSlot held;
  return held;
}

// A FIFO or a device would block the read or never end, so only regular files are read; the file
// is opened without blocking and checked on its own descriptor. The text lands in `text`, whose
// room is kept from one file to the next.
std::optional<std::string> read_text(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string(std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info{};
  if (::fstat(fd, &info) != 0) return std::string(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return std::string("not a regular file");
  text.resize(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  while (true) {
    if (filled == text.size()) text.resize(text.size() + 65536);  // the file grew since fstat
    const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::string(std::strerror(errno));
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);
  if (!base::is_valid_utf8(text)) return std::string("stream did not contain valid UTF-8");
  return std::nullopt;
}

// `text` (valid UTF-8) as a JSON string, escaped as the JSON writer does: quote, backslash and
// control characters only.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  // Whether any byte of the word is below 0x20, a quote or a backslash (rarely a false alarm,
  // never a miss): such words are looked at byte by byte.
  const auto needs_escape = [&](std::uint64_t word) {
    const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHighs;
    const std::uint64_t quote = ((word ^ (kOnes * '"')) - kOnes) & ~(word ^ (kOnes * '"')) & kHighs;
    const std::uint64_t slash = ((word ^ (kOnes * '\\')) - kOnes) & ~(word ^ (kOnes * '\\')) & kHighs;
    return (control | quote | slash) != 0;
  };
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i + 8 <= text.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + i, 8);
      if (!needs_escape(word)) {
        i += 7;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

// The identity token, never logged and dropped when the command answers.
std::expected<std::string, std::string> identity_token(const BulkUploadSettings& settings) {
  auto ran = runtime::spawn_blocking_with_result([&settings] {
               process::RunOptions options;
               options.timeout = settings.gcloud_timeout;
               process::with_gcloud_settings(options);
               return process::run(settings.gcloud_program,
                                   std::vector<std::string>{"auth", "print-identity-token"}, options);
             }).get();
  if (!ran) return std::unexpected("gcloud auth error: " + ran.error());
  if (ran->ending == process::Ending::TimedOut || ran->ending == process::Ending::Cancelled) {
    return std::unexpected("gcloud auth error: " + ran->describe());
  }
  std::string token(base::trim_whitespace(base::to_utf8_lossy(ran->out.bytes)));
  if (token.empty()) return std::unexpected(std::string("Failed to get GCP identity token. Run: gcloud auth login"));
  return token;
}

std::string status_text(int status) {
  return std::to_string(status) + " " + std::string(net::reason_phrase(status).value_or("<unknown status code>"));
}

std::string cut(std::string text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t at = max_bytes;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  text.resize(at);
  return text;
}

void relay(const std::string& payload, shell::AppHandle& app) {
  auto record = records::from_text<BulkProgressEvent>(payload);
  if (!record) return;  // a line the service did not mean as a record
  shell::emit(app, kBulkProgress, *record);
}

}  // namespace

BulkUploadSettings bulk_upload_settings() {
  std::lock_guard lock(settings_slot().mutex);
  return settings_slot().value;
}

void set_bulk_upload_settings(BulkUploadSettings settings) {
  if (settings.ingest_address) {
    while (!settings.ingest_address->empty() && settings.ingest_address->back() == '/') settings.ingest_address->pop_back();
    if (settings.ingest_address->empty()) settings.ingest_address.reset();
  }
  std::lock_guard lock(settings_slot().mutex);
  settings_slot().value = std::move(settings);
}

std::string name_under_base(std::string_view path, std::string_view base_dir) {
  if (path.starts_with(base_dir)) path.remove_prefix(base_dir.size());
  while (path.starts_with('/')) path.remove_prefix(1);
  return std::string(path);
}

std::expected<void, std::string> rag_bulk_upload(const BulkUploadArgs& args, shell::AppHandle& app) {
  const BulkUploadSettings settings = bulk_upload_settings();
  // The request body in its declared member order, each file's text escaped into it as it is
  // read; room for all of them is taken once.
  std::size_t size = 128 + args.corpus_id.size();
  for (const auto& path : args.file_paths) {
    struct stat info{};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) size += static_cast<std::size_t>(info.st_size);
    size += path.size() + 32;
  }
  std::string body;
  body.reserve(size + size / 32);
  body += "{\"corpus_id\":";
  append_json_string(body, args.corpus_id);
  body += ",\"files\":[";
  std::string text;
  for (std::size_t i = 0; i < args.file_paths.size(); ++i) {
    const auto& path = args.file_paths[i];
    if (auto error = read_text(path, text)) return std::unexpected("Read " + path + ": " + *error);
    if (i > 0) body += ',';
    body += "{\"name\":";
    append_json_string(body, name_under_base(path, args.base_dir));
    body += ",\"content\":";
    append_json_string(body, text);
    body += '}';
  }
  body += "],\"chunk_size\":" + std::to_string(args.chunk_size.value_or(512)) +
          ",\"chunk_overlap\":" + std::to_string(args.chunk_overlap.value_or(100)) + ",\"workers\":40}";
  text = std::string();
  // Without a service to send to, no token is asked for.
  if (!settings.ingest_address) {
    return std::unexpected(std::string("Bulk upload request error: no ingestion service address is set"));
  }

  auto token = identity_token(settings);
  if (!token) return std::unexpected(token.error());

  std::optional<net::HttpClient> client;
  try {
    client.emplace(net::ClientOptions{.timeout = std::chrono::seconds(1800)});
  } catch (const std::exception& e) {
    return std::unexpected(std::string("HTTP client error: ") + e.what());
  }
  net::Request request;
  request.method = "POST";
  request.url = *settings.ingest_address + "/ingest";
  request.headers.push_back({"Authorization", "Bearer " + *token});
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = std::move(body);
  auto stream = client->open(std::move(request));
  if (stream && (stream->status() < 200 || stream->status() > 299)) {
    // The token is kept until the refusal, which may echo it, is shown without it.
    auto text = stream->read_all();
    std::string shown = net::hide_secret(text ? std::move(*text) : std::string(), *token);
    token->assign(token->size(), '\0');
    return std::unexpected("Bulk upload failed (" + status_text(stream->status()) + "): " + cut(std::move(shown), 500));
  }
  token->assign(token->size(), '\0');
  if (!stream) return std::unexpected("Bulk upload request error: " + stream.error().message);

  // Each "data: " line is one record, emitted as soon as its line has ended; a last line the
  // stream never ended is not a record.
  net::SseDataLines lines;
  while (true) {
    auto chunk = stream->next_chunk();
    if (!chunk) return std::unexpected("Stream error: " + chunk.error().message);
    if (!*chunk) return {};
    lines.feed(**chunk);
    while (auto payload = lines.next()) relay(*payload, app);
  }
}

}  // namespace kestrune::commands::vertex_rag
