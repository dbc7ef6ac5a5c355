#pragma once
// The JSON writer: compact or pretty text straight into one growing buffer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::records::detail {

class Writer {
 public:
  explicit Writer(bool pretty) : pretty_(pretty) { out_.reserve(128); }

  // Every value is preceded by its member key or element separator, written by these.
  void begin_object();
  void key(std::string_view key);
  void end_object();
  void begin_array();
  void element();
  void end_array();

  void null() { out_.append("null"); }
  void boolean(bool value) { out_.append(value ? "true" : "false"); }
  void unsigned_integer(std::uint64_t value);
  void signed_integer(std::int64_t value);
  void f64(double value);
  void f32(float value);
  void string(std::string_view text);

  std::string take() { return std::move(out_); }

  // The first value that cannot be written ends the encoding with this error; the writer goes on
  // so that the unchecked encoders still produce text.
  void fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
  }
  const std::string& error() const { return error_; }

 private:
  void open(char bracket);
  void separate();
  void close(char bracket);

  std::string out_;
  bool pretty_;
  // Per open object or array: whether a member or element has been written.
  std::vector<bool> has_value_;
  std::string error_;
};

// Appends `text` as a JSON string with the writer's escapes.
void append_quoted(std::string& out, std::string_view text);

}  // namespace kestrune::records::detail
