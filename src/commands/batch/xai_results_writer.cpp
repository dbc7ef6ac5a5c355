#include "commands/batch/xai_results_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include <simdjson.h>

#include "base/utf8.h"
#include "records/number_format.h"
#include "records/padded_json.h"
#include "records/records.h"
#include "records/writer.h"

namespace kestrune::commands::batch {
namespace {

namespace od = simdjson::ondemand;
using records::detail::append_f64;
using records::detail::append_quoted;

constexpr std::string_view kNull = "null";

// The token counts the usage reads from a response's "usage" object.
struct Counts {
  std::uint64_t prompt = 0;
  std::uint64_t completion = 0;
};

// What the usage reads from a response object's own members. Only a nested outcome's
// "response" also gives its "chat_get_completion", written, with what the usage reads from it.
struct Answer {
  std::optional<std::string_view> model;
  Counts counts;
  std::string* completion = nullptr;
  Answer* completion_answer = nullptr;
  bool has_completion = false;
};

// Whether `text` holds a control byte, a backslash or (when asked) a quote; eight bytes at a time.
bool holds_special(std::string_view text, bool quote) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  const auto zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t v;
    std::memcpy(&v, text.data() + i, 8);
    const std::uint64_t found = ((v - kOnes * 0x20) & ~v & kHighs) | zero_byte(v ^ (kOnes * '\\')) |
                                (quote ? zero_byte(v ^ (kOnes * '"')) : 0);
    if (found) return true;
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == '\\' || (quote && c == '"')) return true;
  }
  return false;
}

// Text with nothing the writer escapes is written as it stands.
void write_text(std::string& out, std::string_view text) {
  if (holds_special(text, true)) return append_quoted(out, text);
  out.push_back('"');
  out.append(text);
  out.push_back('"');
}

std::string_view without_trailing_space(std::string_view token) {
  while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r'))
    token.remove_suffix(1);
  return token;
}

// JSON's integer form: -?(0|[1-9][0-9]*).
bool integer_token(std::string_view token) {
  if (token.starts_with('-')) token.remove_prefix(1);
  if (token.empty() || (token[0] == '0' && token.size() > 1)) return false;
  return std::ranges::all_of(token, [](char c) { return c >= '0' && c <= '9'; });
}

// A member's key. Without a backslash before its closing quote it is the text as sent (which the
// whole-body check found to be UTF-8, and the parser found without raw control bytes), else it is
// unescaped. `plain` says which.
bool key_of(od::field& field, std::string_view& key, bool& plain) {
  const char* start = field.key().raw();
  const char* at = start;
  while (*at != '"' && *at != '\\') ++at;
  plain = *at == '"';
  if (plain) {
    key = std::string_view(start, static_cast<std::size_t>(at - start));
    return true;
  }
  return !field.unescaped_key().get(key) && base::is_valid_utf8(key);
}

bool is_type(od::value& v, od::json_type wanted) {
  od::json_type type;
  return !v.type().get(type) && type == wanted;
}

// Deeper answers are left to the parsing road rather than met with deeper recursion here.
constexpr int kMaxDepth = 256;

class PageWriter {
 public:
  bool page(od::document& document, WrittenResults& into, std::optional<std::string>& token);

 private:
  struct Member {
    std::string_view key;
    std::size_t begin, end;
  };

  bool value(od::value v, std::string& out, Answer* answer = nullptr);
  bool object(od::object o, std::string& out, Answer* answer, Counts* counts);
  bool array(od::array a, std::string& out);
  // `text` is the string's own text, valid while the page is read.
  bool string(od::value v, std::string& out, std::string_view& text);
  // `whole` is set for a non-negative integer: the parsed value keeps that as unsigned.
  bool number(od::value v, std::string& out, std::optional<std::uint64_t>& whole);
  // A row's "error": a string is its text, null the text "null"; any other value is left to the
  // parsing road (it writes that value with its own number forms).
  bool error(od::value v, std::string& out);
  bool skip(od::value v) {
    discard_.clear();
    return value(v, discard_);
  }
  bool row(od::value item, WrittenResults& into, bool succeeded_side);

  struct Nesting {
    explicit Nesting(int& level) : depth(level) { ++depth; }
    ~Nesting() { --depth; }
    int& depth;
  };

  std::vector<Member> members_;
  int depth_ = 0;
  std::string scratch_, discard_;
  // One row's pieces, kept between rows for their buffers.
  std::string id_, response_, error_, nested_response_, nested_error_, completion_;
};

bool PageWriter::value(od::value v, std::string& out, Answer* answer) {
  od::json_type type;
  if (v.type().get(type)) return false;
  switch (type) {
    case od::json_type::object: {
      od::object o;
      return !v.get_object().get(o) && object(o, out, answer, nullptr);
    }
    case od::json_type::array: {
      od::array a;
      return !v.get_array().get(a) && array(a, out);
    }
    case od::json_type::string: {
      std::string_view text;
      return string(v, out, text);
    }
    case od::json_type::number: {
      std::optional<std::uint64_t> whole;
      return number(v, out, whole);
    }
    case od::json_type::boolean: {
      bool b = false;
      if (v.get_bool().get(b)) return false;
      out.append(b ? "true" : "false");
      return true;
    }
    case od::json_type::null: {
      bool null = false;
      if (v.is_null().get(null) || !null) return false;
      out.append(kNull);
      return true;
    }
  }
  return false;
}

bool PageWriter::string(od::value v, std::string& out, std::string_view& text) {
  const std::string_view raw = without_trailing_space(v.raw_json_token());
  if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return false;
  const std::string_view inner = raw.substr(1, raw.size() - 2);
  // Without escapes the text is what was sent.
  if (!holds_special(inner, false)) {
    out.append(raw);
    text = inner;
    return true;
  }
  // A raw control byte is the parser's to refuse.
  if (std::ranges::any_of(inner, [](char c) { return static_cast<unsigned char>(c) < 0x20; })) return false;
  if (v.get_string().get(text) || !base::is_valid_utf8(text)) return false;
  write_text(out, text);
  return true;
}

bool PageWriter::number(od::value v, std::string& out, std::optional<std::uint64_t>& whole) {
  const std::string_view raw = without_trailing_space(v.raw_json_token());
  od::number n;
  if (v.get_number().get(n)) {
    // An integer beyond 64 bits is read as a double, as the parser reads it.
    if (!integer_token(raw)) return false;
    double d = 0;
    const auto [end, fault] = std::from_chars(raw.data(), raw.data() + raw.size(), d);
    if (fault != std::errc() || end != raw.data() + raw.size() || !std::isfinite(d)) return false;
    append_f64(out, d);
    return true;
  }
  switch (n.get_number_type()) {
    case od::number_type::unsigned_integer:
      whole = n.get_uint64();
      break;
    case od::number_type::signed_integer:
      if (raw.starts_with('-')) {
        // "-0" is the integer 0.
        if (n.get_int64() == 0) return out.push_back('0'), true;
      } else {
        whole = static_cast<std::uint64_t>(n.get_int64());
      }
      break;
    case od::number_type::floating_point_number: {
      // The parser reads "-0" as the integer 0.
      if (raw == "-0") return out.push_back('0'), true;
      if (integer_token(raw)) return false;
      // Read again from its digits, rounded as the parser rounds them: this reader's own value
      // is not always that (100000000000000000000.0 reads as 0).
      double d = 0;
      const auto [end, fault] = std::from_chars(raw.data(), raw.data() + raw.size(), d);
      if (fault != std::errc() || end != raw.data() + raw.size() || !std::isfinite(d)) return false;
      append_f64(out, d);
      return true;
    }
    default:
      return false;
  }
  // An integer's digits are already its written form: JSON allows no leading zeros or sign.
  out.append(raw);
  return true;
}

bool PageWriter::array(od::array a, std::string& out) {
  const Nesting nesting(depth_);
  if (depth_ > kMaxDepth) return false;
  out.push_back('[');
  bool first = true;
  for (auto element : a) {
    od::value v;
    if (element.get(v)) return false;
    if (!first) out.push_back(',');
    first = false;
    if (!value(v, out)) return false;
  }
  out.push_back(']');
  return true;
}

bool PageWriter::object(od::object o, std::string& out, Answer* answer, Counts* counts) {
  const Nesting nesting(depth_);
  if (depth_ > kMaxDepth) return false;
  const std::size_t open = out.size();
  out.push_back('{');
  const std::size_t base = members_.size();
  for (auto member : o) {
    od::field field;
    if (std::move(member).get(field)) return false;
    std::string_view key;
    bool plain = false;
    if (!key_of(field, key, plain)) return false;
    od::value v = std::move(field).value();
    if (members_.size() > base) out.push_back(',');
    const std::size_t begin = out.size();
    if (plain) {
      out.push_back('"');
      out.append(key);
      out.append("\":");
    } else {
      write_text(out, key);
      out.push_back(':');
    }
    bool written = false;
    // Each capture starts again at every repeat of its key: the last one is the one kept.
    if (answer && key == "model") {
      answer->model.reset();
      std::string_view text;
      if (is_type(v, od::json_type::string)) {
        written = string(v, out, text);
        answer->model = text;
      } else {
        written = value(v, out);
      }
    } else if (answer && key == "usage") {
      answer->counts = {};
      od::object inner;
      if (is_type(v, od::json_type::object))
        written = !v.get_object().get(inner) && object(inner, out, nullptr, &answer->counts);
      else written = value(v, out);
    } else if (answer && answer->completion && key == "chat_get_completion") {
      *answer->completion_answer = {};
      const std::size_t at = out.size();
      written = value(v, out, answer->completion_answer);
      answer->completion->assign(out, at);
      answer->has_completion = true;
    } else if (counts && (key == "prompt_tokens" || key == "completion_tokens")) {
      auto& slot = key == "prompt_tokens" ? counts->prompt : counts->completion;
      std::optional<std::uint64_t> whole;
      slot = 0;
      written = is_type(v, od::json_type::number) ? number(v, out, whole) : value(v, out);
      if (whole) slot = *whole;
    } else {
      written = value(v, out);
    }
    if (!written) return false;
    members_.push_back({key, begin, out.size()});
  }
  const auto first = members_.begin() + static_cast<std::ptrdiff_t>(base);
  const bool ascending =
      std::adjacent_find(first, members_.end(), [](const Member& a, const Member& b) { return !(a.key < b.key); }) ==
      members_.end();
  if (!ascending) {
    // Keys in ascending byte order, the last of a repeated key kept. Most objects are small: an
    // insertion sort keeps equal keys in order without a buffer.
    const auto by_key = [](const Member& a, const Member& b) { return a.key < b.key; };
    if (members_.end() - first > 32) {
      std::stable_sort(first, members_.end(), by_key);
    } else {
      for (auto at = first + 1; at < members_.end(); ++at)
        for (auto back = at; back > first && by_key(*back, *(back - 1)); --back) std::iter_swap(back, back - 1);
    }
    scratch_.assign(out, open + 1);
    out.resize(open + 1);
    bool any = false;
    for (std::size_t i = base; i < members_.size(); ++i) {
      if (i + 1 < members_.size() && members_[i + 1].key == members_[i].key) continue;
      if (any) out.push_back(',');
      any = true;
      out.append(scratch_, members_[i].begin - open - 1, members_[i].end - members_[i].begin);
    }
  }
  members_.resize(base);
  out.push_back('}');
  return true;
}

bool PageWriter::error(od::value v, std::string& out) {
  out.clear();
  if (is_type(v, od::json_type::string)) {
    std::string_view text;
    return string(v, out, text);
  }
  if (!is_type(v, od::json_type::null) || !value(v, out)) return false;
  out.assign("\"null\"");
  return true;
}

bool PageWriter::row(od::value item, WrittenResults& into, bool succeeded_side) {
  od::object o;
  if (!is_type(item, od::json_type::object) || item.get_object().get(o)) return false;
  // A repeated member is left to the parsing road.
  bool has_id = false, has_response = false, has_error = false, has_nested = false;
  bool has_nested_response = false, has_nested_error = false;
  Answer top, nested, completion;
  nested.completion = &completion_;
  nested.completion_answer = &completion;
  for (auto field : o) {
    std::string_view key;
    od::value v;
    if (field.unescaped_key().get(key) || field.value().get(v)) return false;
    if (key == "batch_request_id") {
      if (has_id) return false;
      has_id = true;
      id_.clear();
      std::string_view text;
      if (!is_type(v, od::json_type::string)) {
        // Not a text: the row's id is empty.
        if (!skip(v)) return false;
        id_.assign(R"("")");
      } else if (!string(v, id_, text)) {
        return false;
      }
    } else if (key == "response") {
      if (has_response) return false;
      has_response = true;
      response_.clear();
      if (!value(v, response_, &top)) return false;
    } else if (key == "error") {
      if (has_error) return false;
      has_error = true;
      if (!error(v, error_)) return false;
    } else if (key == "batch_result") {
      if (has_nested) return false;
      has_nested = true;
      od::object outcome;
      if (!is_type(v, od::json_type::object)) {
        if (!skip(v)) return false;
        continue;
      }
      if (v.get_object().get(outcome)) return false;
      for (auto inner : outcome) {
        std::string_view name;
        od::value w;
        if (inner.unescaped_key().get(name) || inner.value().get(w)) return false;
        if (name == "response") {
          if (has_nested_response) return false;
          has_nested_response = true;
          nested_response_.clear();
          if (!value(w, nested_response_, &nested)) return false;
        } else if (name == "error") {
          if (has_nested_error) return false;
          has_nested_error = true;
          if (!error(w, nested_error_)) return false;
        } else if (!skip(w)) {
          return false;
        }
      }
    } else if (!skip(v)) {
      return false;
    }
  }
  const std::string* response = nullptr;
  const Answer* answer = nullptr;
  if (has_response) response = &response_, answer = &top;
  else if (has_nested_response && nested.has_completion) response = &completion_, answer = &completion;
  else if (has_nested_response) response = &nested_response_, answer = &nested;
  const std::string* error = has_error ? &error_ : has_nested_error ? &nested_error_ : nullptr;

  std::string& out = succeeded_side ? into.succeeded : into.failed;
  auto& ends = succeeded_side ? into.succeeded_ends : into.failed_ends;
  if (!ends.empty()) out.push_back(',');
  out.append(R"({"batchRequestId":)");
  out.append(has_id ? std::string_view(id_) : std::string_view(R"("")"));
  out.append(R"(,"response":)");
  out.append(response ? std::string_view(*response) : kNull);
  out.append(R"(,"error":)");
  out.append(error ? std::string_view(*error) : kNull);
  out.append(error ? R"(,"status":"failed"})" : R"(,"status":"succeeded"})");
  ends.push_back(out.size());
  if (succeeded_side && answer) {
    if (into.usage.model.empty() && answer->model) into.usage.model = *answer->model;
    into.usage.input_tokens += answer->counts.prompt;
    into.usage.output_tokens += answer->counts.completion;
  }
  return true;
}

bool PageWriter::page(od::document& document, WrittenResults& into, std::optional<std::string>& token) {
  // A page given up half way leaves its open objects' members behind.
  members_.clear();
  depth_ = 0;
  od::object root;
  if (document.get_object().get(root)) return false;
  bool seen_succeeded = false, seen_failed = false, seen_token = false;
  for (auto field : root) {
    std::string_view key;
    od::value v;
    if (field.unescaped_key().get(key) || field.value().get(v)) return false;
    if (key == "succeeded" || key == "failed") {
      bool& seen = key == "succeeded" ? seen_succeeded : seen_failed;
      if (seen) return false;
      seen = true;
      if (!is_type(v, od::json_type::array)) {
        if (!skip(v)) return false;
        continue;
      }
      od::array rows;
      if (v.get_array().get(rows)) return false;
      for (auto element : rows) {
        od::value item;
        if (element.get(item) || !row(item, into, key == "succeeded")) return false;
      }
    } else if (key == "pagination_token") {
      if (seen_token) return false;
      seen_token = true;
      std::string_view text;
      discard_.clear();
      if (!is_type(v, od::json_type::string)) {
        if (!skip(v)) return false;
        continue;
      }
      if (!string(v, discard_, text)) return false;
      token = std::string(text);
    } else if (!skip(v)) {
      return false;
    }
  }
  // Anything after the object is the parser's to refuse.
  const char* rest = nullptr;
  return document.current_location().get(rest) != simdjson::SUCCESS;
}

// Room for `more` bytes past the end. The answer grows in large steps: every byte a growth copies
// lands on fresh pages the kernel must fault in, while capacity never written costs no memory. A
// step stops short of 8 MiB, where the allocator hands blocks back to the system as soon as they
// are freed (milliseconds for an answer of a few MiB); past that it doubles.
void make_room(std::string& out, std::size_t more) {
  if (out.capacity() - out.size() >= more) return;
  constexpr std::size_t kBelowReturnedBlocks = std::size_t{6} << 20;  // with the terminator, in the 7 MiB class
  const std::size_t capacity = out.capacity();
  const std::size_t step = capacity < kBelowReturnedBlocks ? std::min(capacity * 8, kBelowReturnedBlocks) : capacity * 2;
  out.reserve(std::max(out.size() + more, step));
}

}  // namespace

void WrittenResults::add(const BatchResult& row, bool succeeded_side) {
  std::string& out = succeeded_side ? succeeded : failed;
  auto& ends = succeeded_side ? succeeded_ends : failed_ends;
  if (!ends.empty()) out.push_back(',');
  out.append(records::to_text(row));
  ends.push_back(out.size());
  if (succeeded_side) add_result_usage(row, usage);
}

std::string WrittenResults::lines() const {
  std::string text;
  text.reserve(succeeded.size() + failed.size() + 2);
  for (const auto& [rows, ends] : {std::pair{&succeeded, &succeeded_ends}, std::pair{&failed, &failed_ends}}) {
    std::size_t start = rows == &succeeded ? kOpening.size() : 0;
    for (const std::size_t end : *ends) {
      text.append(*rows, start, end - start);
      text.push_back('\n');
      start = end + 1;
    }
  }
  return text;
}

std::string WrittenResults::take_answer() {
  std::string out = std::move(succeeded);
  out.append(R"(],"failed":[)");
  out.append(failed);
  out.append(R"(],"paginationToken":null})");
  succeeded.assign(kOpening);
  succeeded_ends.clear();
  failed.clear();
  failed_ends.clear();
  return out;
}

bool write_xai_results_page(std::string_view body, WrittenResults& into, std::optional<std::string>& token,
                            std::size_t spare) {
  if (!simdjson::validate_utf8(body.data(), body.size())) return false;
  thread_local od::parser parser;
  thread_local PageWriter writer;
  std::optional<simdjson::padded_string> copy;
  od::document document;
  if (parser.iterate(records::padded_json(body, body.size() + spare, copy)).get(document)) return false;
  make_room(into.succeeded, body.size() + body.size() / 4);
  const std::size_t succeeded = into.succeeded.size(), failed = into.failed.size();
  const std::size_t succeeded_rows = into.succeeded_ends.size(), failed_rows = into.failed_ends.size();
  const BatchUsage usage = into.usage;
  std::optional<std::string> next;
  if (writer.page(document, into, next)) {
    token = std::move(next);
    return true;
  }
  into.succeeded.resize(succeeded);
  into.failed.resize(failed);
  into.succeeded_ends.resize(succeeded_rows);
  into.failed_ends.resize(failed_rows);
  into.usage = usage;
  return false;
}

}  // namespace kestrune::commands::batch
