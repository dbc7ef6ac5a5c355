#pragma once
// The records that pass between Joplin's Web Clipper service, the Joplin client and the page, read
// strictly (a repeated key, trailing text or a missing required field fails), and the encoding of
// a search text in a query string.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::joplin {

struct JoplinNote {
  std::string id;
  std::string title;
  std::string body;
  std::string parent_id;
  std::optional<std::int64_t> updated_time;
};
inline auto describe(records::For<JoplinNote> r) {
  using R = JoplinNote;
  return r.record("JoplinNote", r.required("id", &R::id), r.required("title", &R::title),
                  r.defaulted("body", &R::body), r.defaulted("parent_id", &R::parent_id),
                  r.optional("updated_time", &R::updated_time));
}

struct JoplinNotebook {
  std::string id;
  std::string title;
  std::optional<std::string> parent_id;
};
inline auto describe(records::For<JoplinNotebook> r) {
  using R = JoplinNotebook;
  return r.record("JoplinNotebook", r.required("id", &R::id), r.required("title", &R::title),
                  r.defaulted("parent_id", &R::parent_id));
}

// A search reply: its hits only (a `has_more` is not looked at).
struct Resp {
  std::vector<JoplinNote> items;
};
inline auto describe(records::For<Resp> r) { return r.record("Resp", r.required("items", &Resp::items)); }

// One page of the folder list.
struct Page {
  std::vector<JoplinNotebook> items;
  bool has_more = false;
};
inline auto describe(records::For<Page> r) {
  return r.record("Page", r.required("items", &Page::items), r.required("has_more", &Page::has_more));
}

struct JoplinSearchReply {
  std::vector<JoplinNote> notes;
  records::usize total = 0;
};
inline auto describe(records::For<JoplinSearchReply> r) {
  return r.record("JoplinSearchReply", r.required("notes", &JoplinSearchReply::notes),
                  r.required("total", &JoplinSearchReply::total));
}

struct JoplinSaveReply {
  std::string id;
  std::string title;
  std::string notebook;
};
inline auto describe(records::For<JoplinSaveReply> r) {
  return r.record("JoplinSaveReply", r.required("id", &JoplinSaveReply::id),
                  r.required("title", &JoplinSaveReply::title), r.required("notebook", &JoplinSaveReply::notebook));
}

// Letters, digits and "-._~" stay; a space is "%20"; every other byte is "%XX" (upper case).
std::string url_encode(std::string_view text);

}  // namespace kestrune::commands::joplin
