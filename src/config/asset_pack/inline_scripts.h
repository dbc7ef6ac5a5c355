#pragma once
// Finds the inline scripts of an HTML page: the exact text between each opening script tag
// without a "src" attribute and its closing tag.

#include <string_view>
#include <vector>

namespace kestrune::config::asset_pack {

std::vector<std::string_view> inline_scripts(std::string_view html);

}  // namespace kestrune::config::asset_pack
