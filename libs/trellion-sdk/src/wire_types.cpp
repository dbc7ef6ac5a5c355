#include "trellion/sdk/wire_types.h"

#include "records/error_text.h"
#include "records/source.h"
#include "records/writer.h"

namespace kestrune::records {

bool Codec<trellion::sdk::BoundingBox>::decode(detail::Source& s, trellion::sdk::BoundingBox& v) {
  constexpr std::string_view expected = "an array of length 4";
  detail::Value value;
  if (!s.next(value)) return false;
  if (value.kind != detail::Kind::array) {
    s.fail(detail::invalid_type(value, expected));
    return false;
  }
  std::size_t size = 0;
  if (!s.enter_array(size)) return false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    bool more = false;
    if (!s.more_elements(more)) return s.abandon_array(), false;
    if (!more) {
      s.fail_unplaced(detail::invalid_length(i, expected));
      s.abandon_array();
      return false;
    }
    if (!Codec<std::int32_t>::decode(s, v[i])) return s.abandon_array(), false;
  }
  if (!s.end_record_array(v.size())) return s.abandon_array(), false;
  return true;
}

void Codec<trellion::sdk::BoundingBox>::encode(detail::Writer& w, const trellion::sdk::BoundingBox& v) {
  Codec<std::vector<std::int32_t>>::encode(w, std::vector<std::int32_t>(v.begin(), v.end()));
}

}  // namespace kestrune::records
