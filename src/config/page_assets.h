#pragma once
// Serves the embedded asset table to the shell: the decoded bytes, the content type from the
// extension and, for HTML pages, the content security policy with the page's script hashes.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_table.h"
#include "shell/context.h"

namespace kestrune::config {

class PageAssets : public shell::AssetSource {
 public:
  PageAssets(std::shared_ptr<const EmbeddedAssetTable> table, std::string policy)
      : table_(std::move(table)), policy_(std::move(policy)) {}

  // "/" names the entry page; every other path must be an entry's exact path.
  std::optional<shell::Asset> get(std::string_view path) const override;

  const EmbeddedAssetTable& table() const { return *table_; }

 private:
  std::shared_ptr<const EmbeddedAssetTable> table_;
  std::string policy_;
};

std::string mime_type_for(std::string_view path);

// Adds the hashes to the policy's "script-src" directive. Without one, the directive is made
// from "default-src" (so the page's own module scripts stay allowed) plus the hashes.
std::string policy_with_script_hashes(std::string_view policy,
                                      const std::vector<PolicyHash>& hashes);

}  // namespace kestrune::config
