#pragma once
// The JSON writer: compact or pretty text straight into one growing buffer, or (for stored rows)
// a parsed value built in place.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kestrune::records::detail {

class Writer {
 public:
  explicit Writer(bool pretty) : pretty_(pretty) { out_.reserve(128); }
  // Builds the value into `tree` instead of text. Numbers keep their kind, and a float that is
  // not finite stays itself rather than becoming null.
  explicit Writer(nlohmann::json& tree);

  // Every value is preceded by its member key or element separator, written by these.
  void begin_object();
  void key(std::string_view key);
  // The same key given as well in its JSON form (quotes included), as declarations keep it.
  void quoted_key(std::string_view quoted, std::string_view key);
  void end_object();
  void begin_array();
  void element();
  void end_array();

  void null() {
    if (tree_) tree_null();
    else out_.append("null");
  }
  void boolean(bool value) {
    if (tree_) tree_boolean(value);
    else out_.append(value ? "true" : "false");
  }
  void unsigned_integer(std::uint64_t value);
  void signed_integer(std::int64_t value);
  void f64(double value);
  void f32(float value);
  void string(std::string_view text);
  // A string already in its JSON form, quotes and escapes included.
  void string_json(std::string_view json);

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
  void tree_null();
  void tree_boolean(bool value);
  // Where the next value of the tree goes: the root, the pending key of the open object, or the
  // end of the open array.
  nlohmann::json& tree_slot();
  void tree_open(bool object);

  std::string out_;
  bool pretty_ = false;
  // Per open object or array: whether a member or element has been written.
  std::vector<bool> has_value_;
  std::string error_;
  nlohmann::json* tree_ = nullptr;
  std::vector<nlohmann::json*> open_;  // the tree's open objects and arrays
  std::string tree_key_;
};

// Appends `text` as a JSON string with the writer's escapes.
void append_quoted(std::string& out, std::string_view text);

}  // namespace kestrune::records::detail
