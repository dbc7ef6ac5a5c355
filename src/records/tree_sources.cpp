/*
 * Walks values already in memory, either parsed JSON or buffered content, through the same calls
 * that the text parser answers. In both sources current_ points at the value to be read, and a
 * stack of frames remembers each open container and the position within it. more_elements and
 * next_key advance the frame and move current_ to the child, while next only describes current_
 * and may be repeated. The sources hold pointers into the tree, so it must stay alive and
 * unchanged during the walk.
 */
#include "records/tree_sources.h"

#include <algorithm>
#include <string>

#include "records/error_text.h"

namespace kestrune::records::detail {

// ---- parsed nlohmann::json ----

bool JsonSource::next(Value& v) {
  const auto& j = *current_;
  switch (j.type()) {
    case nlohmann::json::value_t::boolean:
      v.kind = Kind::boolean;
      v.boolean = j.get<bool>();
      break;
    case nlohmann::json::value_t::number_unsigned:
      v.kind = Kind::unsigned_integer;
      v.u = j.get<std::uint64_t>();
      break;
    case nlohmann::json::value_t::number_integer: {
      auto i = j.get<std::int64_t>();
      // Non-negative integers are reported as unsigned whichever way the tree stores them,
      // matching the kinds the text parser gives. A stored signed 5 becomes unsigned 5, and only
      // values below zero stay signed.
      if (i >= 0) {
        v.kind = Kind::unsigned_integer;
        v.u = static_cast<std::uint64_t>(i);
      } else {
        v.kind = Kind::signed_integer;
        v.i = i;
      }
      break;
    }
    case nlohmann::json::value_t::number_float:
      v.kind = Kind::floating;
      v.f = j.get<double>();
      break;
    case nlohmann::json::value_t::string:
      v.kind = Kind::string;
      v.text = j.get_ref<const std::string&>();
      break;
    case nlohmann::json::value_t::array: v.kind = Kind::array; break;
    case nlohmann::json::value_t::object: v.kind = Kind::object; break;
    default: v.kind = Kind::null; break;  // null, and the non-JSON binary and discarded kinds
  }
  return true;
}

bool JsonSource::take_null(bool& was_null) {
  was_null = current_->is_null();
  return true;
}

// The nesting limit of JSON text holds here too, so that the walk's own depth stays bounded.
bool JsonSource::open(std::size_t& size) {
  if (frames_.size() >= static_cast<std::size_t>(kMaxDepth)) {
    fail("recursion limit exceeded");
    return false;
  }
  size = current_->size();
  // The frame keeps the container itself, since current_ moves on to its children.
  frames_.push_back(Frame{current_});
  return true;
}

bool JsonSource::enter_array(std::size_t& size) { return open(size); }

bool JsonSource::more_elements(bool& more) {
  auto& frame = frames_.back();
  const auto& array = frame.node->get_ref<const nlohmann::json::array_t&>();
  more = frame.index < array.size();
  // index counts the elements handed out so far, which the end calls later compare with the
  // length.
  if (more) current_ = &array[frame.index++];
  return true;
}

bool JsonSource::leave_array() {
  frames_.pop_back();
  return true;
}

// A parsed value words its surplus elements this way for every record, so it keeps the source's
// default end_counted_record_array.
bool JsonSource::end_record_array(std::size_t) {
  auto& frame = frames_.back();
  // With two fields read from a four-element array, index is 2 and the message is built from the
  // full length 4. The frame is popped only on success.
  if (frame.index < frame.node->size()) {
    fail(fewer_elements(frame.node->size()));
    return false;
  }
  frames_.pop_back();
  return true;
}

bool JsonSource::enter_object(std::size_t& size) {
  if (!open(size)) return false;
  // The entry iterator can be set only after open has succeeded, because open pushes the frame
  // that holds it.
  frames_.back().entry = frames_.back().node->get_ref<const nlohmann::json::object_t&>().begin();
  return true;
}

bool JsonSource::next_key(std::string_view& key, bool& more) {
  auto& frame = frames_.back();
  more = frame.entry != frame.node->get_ref<const nlohmann::json::object_t&>().end();
  if (!more) return true;
  // The key is a view into the tree, so it outlasts later next_key calls.
  key = frame.entry->first;
  current_ = &frame.entry->second;
  ++frame.entry;
  return true;
}

bool JsonSource::leave_object() {
  frames_.pop_back();
  return true;
}

bool JsonSource::read_json(nlohmann::json& out) {
  out = *current_;
  return true;
}

bool JsonSource::copy(const nlohmann::json& from, Content& to, int depth) {
  Value v;
  const nlohmann::json* saved = current_;
  // next describes whatever current_ points at, so it is aimed at this node for one call and then
  // restored; the walk itself does not move.
  current_ = &from;
  next(v);
  current_ = saved;
  to.kind = v.kind;
  to.boolean = v.boolean;
  to.u = v.u;
  to.i = v.i;
  to.f = v.f;
  if (v.kind == Kind::string) to.text = v.text;
  if (v.kind != Kind::array && v.kind != Kind::object) return true;
  // The containers already open around the value count towards the limit too. With two frames open
  // and a container at depth 3 inside the copied value, the sum is 5.
  if (depth + static_cast<int>(frames_.size()) >= kMaxDepth) {
    fail("recursion limit exceeded");
    return false;
  }
  if (v.kind == Kind::array) {
    to.items.reserve(from.size());
    for (const auto& element : from)
      if (!copy(element, to.items.emplace_back(), depth + 1)) return false;
  } else {
    to.entries.reserve(from.size());
    for (const auto& [key, value] : from.get_ref<const nlohmann::json::object_t&>()) {
      // The reference survives the recursion because the nested call adds only to this entry's own
      // lists.
      auto& entry = to.entries.emplace_back(key, Content{});
      if (!copy(value, entry.second, depth + 1)) return false;
    }
  }
  return true;
}

bool JsonSource::buffer(Content& out) { return copy(*current_, out, 0); }

// ---- buffered value ----

bool ContentSource::next(Value& v) {
  const Content& c = *current_;
  v.kind = c.kind;
  v.boolean = c.boolean;
  v.u = c.u;
  v.i = c.i;
  v.f = c.f;
  // Set for every kind, so the text has a meaning only when the kind is string. It is a view into
  // the buffered value.
  v.text = c.text;
  return true;
}

bool ContentSource::take_null(bool& was_null) {
  was_null = current_->kind == Kind::null;
  return true;
}

// The caller passes the count because a buffered value keeps array items and object entries in
// separate lists.
bool ContentSource::open(std::size_t& size, std::size_t count) {
  if (frames_.size() >= static_cast<std::size_t>(kMaxDepth)) {
    fail("recursion limit exceeded");
    return false;
  }
  size = count;
  frames_.push_back(Frame{current_});
  return true;
}

bool ContentSource::enter_array(std::size_t& size) { return open(size, current_->items.size()); }

bool ContentSource::more_elements(bool& more) {
  auto& frame = frames_.back();
  more = frame.index < frame.node->items.size();
  if (more) current_ = &frame.node->items[frame.index++];
  return true;
}

bool ContentSource::leave_array() {
  frames_.pop_back();
  return true;
}

bool ContentSource::end_record_array(std::size_t fields_read) {
  auto& frame = frames_.back();
  std::size_t length = frame.node->items.size();
  if (frame.index < length) {
    // Names both lengths: two fields read from three items give "invalid length 3, expected 2
    // elements in sequence".
    fail("invalid length " + std::to_string(length) + ", expected " +
         (fields_read == 1 ? std::string("1 element in sequence")
                           : std::to_string(fields_read) + " elements in sequence"));
    return false;
  }
  frames_.pop_back();
  return true;
}

bool ContentSource::end_counted_record_array(std::size_t) {
  auto& frame = frames_.back();
  // The same surplus test as in end_record_array, but worded by the shared helper and without the
  // number of fields read.
  if (frame.index < frame.node->items.size()) {
    fail(fewer_elements(frame.node->items.size()));
    return false;
  }
  frames_.pop_back();
  return true;
}

bool ContentSource::enter_object(std::size_t& size) { return open(size, current_->entries.size()); }

bool ContentSource::next_key(std::string_view& key, bool& more) {
  auto& frame = frames_.back();
  more = frame.index < frame.node->entries.size();
  if (!more) return true;
  // Entries come in buffered order, and a repeated key is handed out each time it occurs.
  const auto& entry = frame.node->entries[frame.index++];
  key = entry.first;
  current_ = &entry.second;
  return true;
}

bool ContentSource::leave_object() {
  frames_.pop_back();
  return true;
}

void ContentSource::rebuild(const Content& from, nlohmann::json& to) {
  switch (from.kind) {
    case Kind::null: to = nullptr; break;
    case Kind::boolean: to = from.boolean; break;
    case Kind::unsigned_integer: to = from.u; break;
    case Kind::signed_integer: to = from.i; break;
    case Kind::floating: to = from.f; break;
    case Kind::string: to = from.text; break;
    case Kind::array:
      // Assigning a fresh array or object drops what the slot held before, so a value rebuilt for
      // a repeated key does not mix with the earlier one.
      to = nlohmann::json::array();
      for (const auto& item : from.items) {
        // The null only makes room; the recursive call then overwrites it in place.
        to.push_back(nullptr);
        rebuild(item, to.back());
      }
      break;
    case Kind::object:
      to = nlohmann::json::object();
      for (const auto& [key, value] : from.entries) rebuild(value, to[key]);  // the last repeat wins
      break;
  }
}

bool ContentSource::read_json(nlohmann::json& out) {
  rebuild(*current_, out);
  return true;
}

bool ContentSource::buffer(Content& out) {
  // This is a copy, so the buffered value can still be read again afterwards.
  out = *current_;
  return true;
}

}  // namespace kestrune::records::detail
