#pragma once
// The compute service's machine templates and the requests that start and move machines.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::compute {

// One template of the service's catalogue; the page receives all 18 keys in this order.
struct VmTemplate {
  std::string id;
  std::string label;
  std::string description;
  std::string category;
  std::string machine_type;
  std::string machine_family;
  std::int32_t vcpus = 0;
  std::int32_t memory_gb = 0;
  std::optional<std::string> gpu_type;
  std::optional<std::int32_t> gpu_count;
  std::int32_t disk_size_gb = 0;
  bool spot_allowed = false;
  double hourly_usd = 0;
  std::optional<double> spot_hourly_usd;
  std::int32_t vram_gb = 0;
  std::vector<std::string> use_cases;
  std::vector<std::string> preinstalled;
  std::int32_t boot_time_secs = 30;
};
inline auto describe(records::For<VmTemplate> r) {
  return r.record("VmTemplate", r.required("id", &VmTemplate::id), r.required("label", &VmTemplate::label),
                  r.defaulted("description", &VmTemplate::description),
                  r.defaulted("category", &VmTemplate::category),
                  r.required("machineType", &VmTemplate::machine_type),
                  r.defaulted("machineFamily", &VmTemplate::machine_family), r.defaulted("vcpus", &VmTemplate::vcpus),
                  r.defaulted("memoryGb", &VmTemplate::memory_gb), r.optional("gpuType", &VmTemplate::gpu_type),
                  r.optional("gpuCount", &VmTemplate::gpu_count),
                  r.required("diskSizeGb", &VmTemplate::disk_size_gb),
                  r.required("spotAllowed", &VmTemplate::spot_allowed),
                  r.required("hourlyUsd", &VmTemplate::hourly_usd),
                  r.optional("spotHourlyUsd", &VmTemplate::spot_hourly_usd),
                  r.required("vramGb", &VmTemplate::vram_gb), r.defaulted("useCases", &VmTemplate::use_cases),
                  r.defaulted("preinstalled", &VmTemplate::preinstalled),
                  r.defaulted("bootTimeSecs", &VmTemplate::boot_time_secs));
}

// The `request` of compute_provision, sent on as the body with every key (null when absent).
struct ProvisionRequest {
  std::string template_id;
  std::optional<std::string> zone;
  std::optional<bool> spot;
  std::optional<std::string> workspace_gcs;
  std::optional<std::int32_t> auto_teardown_minutes;
};
inline auto describe(records::For<ProvisionRequest> r) {
  return r.record("ProvisionRequest", r.required("template", &ProvisionRequest::template_id),
                  r.optional("zone", &ProvisionRequest::zone), r.optional("spot", &ProvisionRequest::spot),
                  r.optional("workspaceGcs", &ProvisionRequest::workspace_gcs),
                  r.optional("autoTeardownMinutes", &ProvisionRequest::auto_teardown_minutes));
}

// The `request` of compute_transfer.
struct TransferRequest {
  std::string from_instance_id;
  std::string to_template;
  std::optional<std::string> zone;
  std::optional<bool> spot;
};
inline auto describe(records::For<TransferRequest> r) {
  return r.record("TransferRequest", r.required("fromInstanceId", &TransferRequest::from_instance_id),
                  r.required("toTemplate", &TransferRequest::to_template),
                  r.optional("zone", &TransferRequest::zone), r.optional("spot", &TransferRequest::spot));
}

struct ComputeProvisionArgs {
  ProvisionRequest request;
};
inline auto describe(records::For<ComputeProvisionArgs> r) {
  return r.record("ComputeProvisionArgs", r.required("request", &ComputeProvisionArgs::request));
}

struct ComputeTransferArgs {
  TransferRequest request;
};
inline auto describe(records::For<ComputeTransferArgs> r) {
  return r.record("ComputeTransferArgs", r.required("request", &ComputeTransferArgs::request));
}

struct ComputeInstanceArgs {
  std::string instance_id;
};
inline auto describe(records::For<ComputeInstanceArgs> r) {
  return r.record("ComputeInstanceArgs", r.required("instanceId", &ComputeInstanceArgs::instance_id));
}

struct ComputeExecuteArgs {
  std::string instance_id;
  std::string command;
};
inline auto describe(records::For<ComputeExecuteArgs> r) {
  return r.record("ComputeExecuteArgs", r.required("instanceId", &ComputeExecuteArgs::instance_id),
                  r.required("command", &ComputeExecuteArgs::command));
}

}  // namespace kestrune::commands::compute
