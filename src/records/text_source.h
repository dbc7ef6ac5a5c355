#pragma once
// Reads JSON text in one pass, straight into the decoders, knowing the position of every byte.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "records/source.h"

namespace kestrune::records::detail {

class TextSource final : public Source {
 public:
  explicit TextSource(std::string_view text) : p_(text.data()), n_(text.size()) {}

  bool next(Value& v) override;
  bool next_string(Value& v, std::string& out) override;
  bool take_null(bool& was_null) override;
  bool enter_array(std::size_t& size) override;
  bool more_elements(bool& more) override;
  bool leave_array() override;
  bool end_record_array(std::size_t fields_read) override;
  bool end_counted_record_array(std::size_t fields_read) override;
  bool enter_object(std::size_t& size) override;
  bool next_key(std::string_view& key, bool& more) override;
  bool leave_object() override;
  bool leave_single_entry_object() override;
  bool skip_value() override;
  void abandon_array() override;
  void abandon_object() override;
  bool read_json(nlohmann::json& out) override;
  bool buffer(Content& out) override;
  bool is_text() const override { return true; }
  void fail_at_value_start(std::string message) override;
  void fail_at_next(std::string message) override { fail_peek(std::move(message)); }
  void fail(std::string message) override { fail_at(pos_, std::move(message)); }

  // Only whitespace may follow the top-level value.
  bool finish();
  // The error's display form: the message, and " at line L column C" when it has a position.
  std::string error_text() const;

 private:
  bool fail_at(std::size_t offset, std::string message);
  bool fail_peek(std::string message) { return fail_at(pos_ < n_ ? pos_ + 1 : n_, std::move(message)); }
  void skip_whitespace() {
    while (pos_ < n_ && (p_[pos_] == ' ' || p_[pos_] == '\n' || p_[pos_] == '\t' || p_[pos_] == '\r')) ++pos_;
  }
  bool before_value();
  bool parse_ident(std::string_view rest);
  bool parse_number(Value& v);
  bool skip_number();
  // After the opening quote; the text is a view into the input or into `scratch`.
  bool parse_string(std::string& scratch, std::string_view& text);
  // The same, with the text always in `buffer` when `copy` is set.
  bool read_string_body(std::string& buffer, bool copy, std::string_view& text);
  bool parse_escape(std::string& scratch);
  bool skip_string();
  bool valid_utf8_sequence();
  bool open();
  void close() {
    ++pos_;
    --depth_;
  }

  const char* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
  std::size_t value_start_ = 0;
  bool colon_pending_ = false;
  // Per open array or object: nothing read from it yet.
  std::array<bool, kMaxDepth> first_{};
  std::size_t depth_ = 0;
  std::string scratch_;
  std::string key_scratch_;
};

}  // namespace kestrune::records::detail
