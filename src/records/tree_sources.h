/*
 * Two readers present a tree already in memory through the Source interface. Both keep a pointer
 * to a current node and a stack of frames, which hold a container and a position inside it. The
 * constructors store the root's address without copying, so the tree has to outlive its source,
 * and a temporary passed as root would leave a dangling pointer.
 */
#pragma once
// Sources that walk values already in memory: a parsed nlohmann::json, and the buffer of an
// internally tagged enum. Their errors carry no position.

#include <vector>

#include <nlohmann/json.hpp>

#include "records/source.h"

namespace kestrune::records::detail {

class JsonSource final : public Source {
 public:
  explicit JsonSource(const nlohmann::json& root) : current_(&root) {}

  bool next(Value& v) override;
  bool take_null(bool& was_null) override;
  bool enter_array(std::size_t& size) override;
  bool more_elements(bool& more) override;
  bool leave_array() override;
  bool end_record_array(std::size_t fields_read) override;
  bool enter_object(std::size_t& size) override;
  bool next_key(std::string_view& key, bool& more) override;
  bool leave_object() override;
  // Nothing has to be consumed: the value is already parsed, and the walk's state stays as it was.
  bool skip_value() override { return true; }
  // Drops the innermost frame whatever is left unread in it. A frame must be open, since pop_back
  // on an empty vector is undefined.
  void abandon_array() override { frames_.pop_back(); }
  void abandon_object() override { frames_.pop_back(); }
  bool read_json(nlohmann::json& out) override;
  bool buffer(Content& out) override;

 private:
  struct Frame {
    const nlohmann::json* node;
    std::size_t index = 0;
    // Object members are followed by iterator, as the map behind them has no access by position.
    // It must be set before it is dereferenced.
    nlohmann::json::object_t::const_iterator entry{};
  };
  bool open(std::size_t& size);
  bool copy(const nlohmann::json& from, Content& to, int depth);

  const nlohmann::json* current_;
  std::vector<Frame> frames_;
};

class ContentSource final : public Source {
 public:
  explicit ContentSource(const Content& root) : current_(&root) {}

  bool next(Value& v) override;
  bool take_null(bool& was_null) override;
  bool enter_array(std::size_t& size) override;
  bool more_elements(bool& more) override;
  bool leave_array() override;
  bool end_record_array(std::size_t fields_read) override;
  bool end_counted_record_array(std::size_t fields_read) override;
  bool enter_object(std::size_t& size) override;
  bool next_key(std::string_view& key, bool& more) override;
  bool leave_object() override;
  bool skip_value() override { return true; }
  void abandon_array() override { frames_.pop_back(); }
  void abandon_object() override { frames_.pop_back(); }
  bool read_json(nlohmann::json& out) override;
  bool buffer(Content& out) override;

 private:
  struct Frame {
    const Content* node;
    std::size_t index = 0;
  };
  bool open(std::size_t& size, std::size_t count);
  static void rebuild(const Content& from, nlohmann::json& to);

  const Content* current_;
  std::vector<Frame> frames_;
};

}  // namespace kestrune::records::detail
