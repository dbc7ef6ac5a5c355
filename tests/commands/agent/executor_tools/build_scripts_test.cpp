// create_build_script: the four templates filled, checked by bash -n and shellcheck, written 0755
// inside the project only.
#include "commands/agent/executor_tools/build_scripts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> kAll = {
    {"app_name", "Demo App"}, {"project_dir", "/home/me/demo"}, {"app_slug", "demo"},
    {"bundle_id", "com.example.demo"}, {"xcodeproj", "Demo.xcodeproj"}, {"scheme", "Demo"}};

TEST(ExecutorBuildScripts, EveryTemplateFillsAndPassesTheShellCheckers) {
  testing::TempFolder folder;
  for (const std::string platform : {"android", "ios-tauri", "ios-native", "macos"}) {
    auto script = generate_build_script(platform, kAll);
    ASSERT_TRUE(script) << platform << ": " << script.error();
    EXPECT_TRUE(script->starts_with("#!/bin/bash\n# Demo App")) << platform;
    EXPECT_EQ(script->find("{{"), std::string::npos) << platform;
    const auto file = folder.write(platform + ".sh", *script);
    EXPECT_EQ(std::system(("bash -n '" + file.string() + "'").c_str()), 0) << platform;
    EXPECT_EQ(std::system(("shellcheck -S warning '" + file.string() + "' >&2").c_str()), 0) << platform;
  }
}

TEST(ExecutorBuildScripts, DefaultsUnknownPlatformsAndMissingVariables) {
  auto android = generate_build_script("android", kAll);
  ASSERT_TRUE(android);
  EXPECT_NE(android->find("NDK_HOME=\"$ANDROID_HOME/ndk/29.0.14206865\""), std::string::npos);
  EXPECT_NE(android->find("KEY_ALIAS=\"${ANDROID_KEY_ALIAS:-androiddebugkey}\""), std::string::npos);
  auto overridden = kAll;
  overridden["pkg_manager"] = "npm";
  overridden["debug_store_pass"] = "other";
  auto custom = generate_build_script("android", overridden);
  EXPECT_NE(custom->find("  npm run build"), std::string::npos);
  EXPECT_NE(custom->find("${ANDROID_STORE_PASS:-other}"), std::string::npos);
  EXPECT_EQ(generate_build_script("ios-native", kAll)->find("DEVELOPMENT_TEAM=\"XXXXXXXXXX\"") == std::string::npos,
            false);
  EXPECT_EQ(generate_build_script("MacOS", kAll).error(),
            "Unknown platform: MacOS. Available: android, ios-tauri, ios-native, macos");
  const auto missing = generate_build_script("macos", {{"app_name", "A"}}).error();
  const std::string tail = ". Provide them in the variables parameter.";
  EXPECT_TRUE(missing == "Missing required variables: project_dir, app_slug" + tail ||
              missing == "Missing required variables: app_slug, project_dir" + tail)
      << missing;
}

TEST(ExecutorBuildScripts, ToolWritesExecutableInsideTheProjectOnly) {
  testing::TempFolder folder;
  const auto root = fs::canonical(folder.path());
  tools::ExecutorContext context;
  context.sandbox_path = root.string();
  nlohmann::json variables = {{"app_name", "A"}, {"project_dir", "/p"}, {"app_slug", "a"}, {"ignored", 3}};
  EXPECT_EQ(create_build_script_tool(
                {{"platform", "macos"}, {"output_path", "scripts/build-macos.sh"}, {"variables", variables}}, context),
            "Build script created at " + (root / "scripts/build-macos.sh").string() + " (executable)");
  struct stat info {};
  ASSERT_EQ(::stat((root / "scripts/build-macos.sh").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755);
  EXPECT_EQ(create_build_script_tool({{"platform", "macos"}, {"output_path", "../x.sh"}, {"variables", variables}},
                                     context),
            "Script generated but write failed: Path '" + (root / "../x.sh").string() +
                "' is outside allowed directories");
  EXPECT_FALSE(fs::exists(root.parent_path() / "x.sh"));
  EXPECT_EQ(create_build_script_tool({{"platform", "macos"}, {"variables", "x"}}, context).substr(0, 52),
            "Script generation failed: Missing required variables");
}

}  // namespace
}  // namespace kestrune::commands::agent::executor_tools
