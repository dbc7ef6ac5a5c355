#pragma once
// Where a gallery item's file lies. The gallery belongs to the media gallery code, which installs
// its lookup at start-up; until then no id is known.

#include <functional>
#include <optional>
#include <string>

namespace kestrune::commands::chat {

using GalleryPathLookup = std::function<std::optional<std::string>(const std::string& gallery_id)>;

// Installs the lookup; an empty one removes it.
void set_gallery_path_lookup(GalleryPathLookup lookup);

// The file path of the item, or none (unknown id, or no gallery). Ids holding "/", "\" or NUL are
// refused before any lookup.
std::optional<std::string> gallery_item_path(const std::string& gallery_id);

}  // namespace kestrune::commands::chat
