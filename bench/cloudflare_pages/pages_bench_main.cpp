// The Pages direct upload as a whole process, for timing beside curl and sha256sum:
//   pages_bench deploy http://127.0.0.1:PORT FOLDER   walks, hashes and deploys FOLDER to the stand-in
//   pages_bench hash FOLDER                           only walks, reads and hashes FOLDER
#include <cstdio>
#include <string_view>

#include "commands/cloudflare_pages/pages_deploy.h"

int main(int argc, char** argv) {
  using namespace kestrune::commands::cloudflare_pages;
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "hash" && argc == 3) {
    auto files = collect_files(argv[2]);
    if (!files) return std::fprintf(stderr, "%s\n", files.error().c_str()), 1;
    for (const auto& file : *files) std::printf("%s  %s\n", file.hash.c_str(), file.path.c_str());
    return 0;
  }
  if (mode == "deploy" && argc == 4) {
    const CfClient client("bench-token", "bench", std::string(argv[2]) + "/client/v4");
    auto deployed = deploy_site(client, "site", argv[3], "main", false);
    if (!deployed) return std::fprintf(stderr, "%s\n", deployed.error().c_str()), 1;
    std::printf("%s\n", deployed->deployment.url.c_str());
    return 0;
  }
  std::fprintf(stderr, "usage: pages_bench deploy BASE FOLDER | pages_bench hash FOLDER\n");
  return 2;
}
