// The sandbox settings as the page sends them, and the small rules of the container backend.

#include <gtest/gtest.h>

#include <limits>

#include "commands/sandbox/container.h"
#include "commands/sandbox/sandbox_records.h"

namespace kestrune::commands::sandbox {
namespace {

using nlohmann::json;

json container_config() {
  return {{"enabled", true},
          {"hostDir", "/p"},
          {"cpuLimit", 1.5},
          {"memoryLimit", "8g"},
          {"networkMode", "bridge"},
          {"backendConfig", {{"backend", "podman"}, {"containerName", "box"}, {"imageName", "img:1"}, {"type", "container"}}}};
}

TEST(SandboxRecords, DecodeBothFormsAndEncodeInDeclaredOrder) {
  auto decoded = records::from_json<SandboxConfig>(container_config());
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(records::to_text(*decoded),
            R"({"enabled":true,"hostDir":"/p","cpuLimit":1.5,"memoryLimit":"8g","networkMode":"bridge",)"
            R"("backendConfig":{"type":"container","backend":"podman","containerName":"box","imageName":"img:1"},)"
            R"("toolkitMount":null})");
  json with_null = container_config();
  with_null["toolkitMount"] = nullptr;
  EXPECT_EQ(records::to_text(*records::from_json<SandboxConfig>(with_null)), records::to_text(*decoded));

  // The array form with six elements leaves the toolkit mount absent.
  const json array = json::array({false, "/h", 2, "1g", "none", json::array({"firecracker", "vm", 3, "v", "k", "r", "w"})});
  auto from_array = records::from_json<SandboxConfig>(array);
  ASSERT_TRUE(from_array) << from_array.error();
  EXPECT_EQ(from_array->cpu_limit, 2.0f);
  EXPECT_FALSE(from_array->toolkit_mount);
  const auto& vm = std::get<FirecrackerBackendConfig>(from_array->backend_config);
  EXPECT_EQ(vm.guest_cid, 3u);
  EXPECT_EQ(vm.workspace_disk_path, "w");

  SandboxConfig unbounded = *decoded;
  unbounded.cpu_limit = std::numeric_limits<float>::quiet_NaN();
  EXPECT_NE(records::to_text(unbounded).find(R"("cpuLimit":null)"), std::string::npos);

  // The engine named by an object's one key, holding null or an empty object.
  struct Named {
    json backend;
    const char* error;  // null: names podman
  } named[] = {
      {{{"podman", nullptr}}, nullptr},
      {{{"podman", json::object()}}, nullptr},
      {{{"podman", {{"a", 1}}}}, "invalid type: map, expected unit"},
      {{{"podman", 1}}, "invalid type: integer `1`, expected unit"},
      {json::object(), "invalid value: map, expected map with a single key"},
  };
  for (const auto& c : named) {
    auto runtime_object = container_config();
    runtime_object["backendConfig"]["backend"] = c.backend;
    for (const bool as_text : {false, true}) {
      auto decoded = as_text ? records::from_text<SandboxConfig>(runtime_object.dump())
                             : records::from_json<SandboxConfig>(runtime_object);
      if (!c.error) {
        ASSERT_TRUE(decoded) << c.backend << ": " << decoded.error();
        EXPECT_EQ(std::get<ContainerBackendConfig>(decoded->backend_config).backend, ContainerRuntime::podman);
      } else {
        ASSERT_FALSE(decoded) << c.backend;
        EXPECT_NE(decoded.error().find(c.error), std::string::npos) << decoded.error();
      }
    }
  }
}

TEST(SandboxRecords, RefuseBrokenSettingsNamingTheKey) {
  const json firecracker = {{"type", "firecracker"}, {"vmId", "v"},       {"guestCid", 1},
                            {"vsockPath", "s"},      {"kernelPath", "k"}, {"rootfsPath", "r"},
                            {"workspaceDiskPath", "w"}};
  struct Case {
    const char* what;
    std::function<void(json&)> change;
    const char* error;
  } cases[] = {
      {"no type", [](json& c) { c["backendConfig"].erase("type"); }, "missing field `type`"},
      {"a tag in capitals", [](json& c) { c["backendConfig"]["type"] = "Container"; }, "unknown variant `Container`"},
      {"a numeric tag", [](json& c) { c["backendConfig"]["type"] = 1; }, "variant identifier"},
      {"null backend settings", [](json& c) { c["backendConfig"] = nullptr; }, "internally tagged enum SandboxBackendConfig"},
      {"an unknown engine", [](json& c) { c["backendConfig"]["backend"] = "Docker"; }, "unknown variant `Docker`"},
      {"no image", [](json& c) { c["backendConfig"].erase("imageName"); }, "missing field `imageName`"},
      {"no enabled", [](json& c) { c.erase("enabled"); }, "missing field `enabled`"},
      {"cpu as text", [](json& c) { c["cpuLimit"] = "2"; }, "f32"},
      {"enabled as text", [](json& c) { c["enabled"] = "true"; }, "a boolean"},
      {"no guest id", [&](json& c) { c["backendConfig"] = firecracker; c["backendConfig"].erase("guestCid"); },
       "missing field `guestCid`"},
      {"guest id too large", [&](json& c) { c["backendConfig"] = firecracker; c["backendConfig"]["guestCid"] = 4294967296; },
       "u32"},
      {"a negative guest id", [&](json& c) { c["backendConfig"] = firecracker; c["backendConfig"]["guestCid"] = -1; }, "u32"},
  };
  for (const auto& c : cases) {
    json config = container_config();
    c.change(config);
    auto decoded = records::from_json<SandboxConfig>(config);
    ASSERT_FALSE(decoded) << c.what;
    EXPECT_NE(decoded.error().find(c.error), std::string::npos) << c.what << ": " << decoded.error();
  }
  json largest = container_config();
  largest["backendConfig"] = firecracker;
  largest["backendConfig"]["guestCid"] = 4294967295u;
  EXPECT_TRUE(records::from_json<SandboxConfig>(largest));
}

TEST(ContainerRules, CpuTextUptimeAndNames) {
  for (auto [value, text] : std::initializer_list<std::pair<float, const char*>>{
           {4.0f, "4"}, {1.5f, "1.5"}, {0.25f, "0.25"}, {0.1f, "0.1"}, {16.0f, "16"}})
    EXPECT_EQ(cpu_limit_text(value), text) << value;

  const std::int64_t now = 1714558830 + 90;  // 2024-05-01T10:20:30Z + 90 s
  struct Uptime {
    const char* started;
    std::uint64_t expected;
  } uptimes[] = {
      {"2024-05-01T10:20:30.123456789Z", 90},
      {"2024-05-01T10:20:30Z", 90},
      {"2024-05-01 10:20:30.123456789 +0000 UTC", 90},
      {"2024-05-01 10:20:30 +0000 UTC", 90},  // without a fraction too
      {"2024-05-01 12:20:30 +0200 CEST", 90},
      {"2024-05-01T10:22:00Z", 0},  // ahead of the clock
      {"2024-05-01", 0},
      {"garbage", 0},
  };
  for (const auto& u : uptimes) EXPECT_EQ(uptime_from_started_at(u.started, now), u.expected) << u.started;

  for (const char* good : {"kestrune_sandbox", "a", "box-1.x"}) EXPECT_TRUE(valid_container_name(good)) << good;
  for (const char* bad : {"", "-rm", "a b", "a/b", "_x"}) EXPECT_FALSE(valid_container_name(bad)) << bad;
  for (const char* good : {"kestrune-sandbox:latest", "ubuntu", "localhost:5000/team/img:v1.2", "Registry.io/x/y",
                           "img@sha256:0123456789abcdef0123456789abcdef"})
    EXPECT_TRUE(valid_image_name(good)) << good;
  for (const char* bad : {"", "--privileged", "Upper/Case", "img:", "a b"}) EXPECT_FALSE(valid_image_name(bad)) << bad;
}

}  // namespace
}  // namespace kestrune::commands::sandbox
