/*
 * Describes the JSON records and calls for starting, inspecting, steering and talking to a
 * mission. mission_create and mission_import return a mission_id, which the per-mission calls then
 * take; mission_list finds missions without one. Request records mostly use omitted entries, so
 * unset options stay off the wire, while reply records use optional and defaulted ones to tolerate
 * missing keys. Keys are written in the order in which describe lists them, so reordering entries
 * changes the body sent.
 */
#pragma once
// Missions on the service: a goal with a plan of tasks that the service plans and runs with a
// conductor model and worker models. Every operation returns its reply with the metadata.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trellion/sdk/call.h"
#include "trellion/sdk/wire_types.h"

namespace trellion::sdk {

// Written as model, tier, description (only when set); read with `model` required.
struct MissionWorkerConfig {
  // Names the model this worker runs on; the worker's own name is the key in MissionWorkers, not a
  // field here.
  std::string model{};
  std::string tier{};
  std::optional<std::string> description{};
};
inline auto describe(records::For<MissionWorkerConfig> r) {
  // This record travels both ways, inside the create, import and plan requests and inside
  // MissionCreateResponse. That is why description is optional_omitted: reading accepts its
  // absence and writing leaves it out when unset, where the one-way records use plain optional or
  // omitted.
  return r.record("MissionWorkerConfig", r.required("model", &MissionWorkerConfig::model),
                  r.defaulted("tier", &MissionWorkerConfig::tier),
                  r.optional_omitted("description", &MissionWorkerConfig::description));
}

// Worker name to its settings.
using MissionWorkers = std::map<std::string, MissionWorkerConfig>;

// Starts a mission from a goal alone; the plan is left to the service. To supply the tasks
// yourself, use MissionImportRequest.
struct MissionCreateRequest {
  std::string goal{};
  std::optional<std::string> strategy{};
  std::optional<std::string> conductor_model{};
  // An unset map and an empty map differ: the first leaves the key out, the second writes an empty
  // object. Being a std::map, it holds one entry per name and iterates in name order, so inserting
  // "writer" then "coder" yields "coder" first.
  std::optional<MissionWorkers> workers{};
  std::optional<std::int32_t> max_steps{};
  std::optional<std::string> system_prompt{};
  // Absent from the import request, so a mission can be given a session id through mission_create
  // but not through mission_import.
  std::optional<std::string> session_id{};
};
inline auto describe(records::For<MissionCreateRequest> r) {
  using R = MissionCreateRequest;
  return r.record("MissionCreateRequest", r.required("goal", &R::goal), r.omitted("strategy", &R::strategy),
                  r.omitted("conductor_model", &R::conductor_model), r.omitted("workers", &R::workers),
                  r.omitted("max_steps", &R::max_steps), r.omitted("system_prompt", &R::system_prompt),
                  r.omitted("session_id", &R::session_id));
}

// `tasks` comes before `system_prompt` and `max_steps` after it, unlike the create request.
struct MissionImportRequest {
  std::string goal{};
  std::optional<std::string> strategy{};
  std::optional<std::string> conductor_model{};
  std::optional<MissionWorkers> workers{};
  // Tasks are free-form JSON objects here, not MissionTask, so the compiler checks neither their
  // keys nor their value types. An empty vector is still written, since the entry is required.
  std::vector<JsonObject> tasks{};
  std::optional<std::string> system_prompt{};
  std::optional<std::int32_t> max_steps{};
  // A plain bool under required, so the choice is stated on the wire either way: leaving it alone
  // writes false instead of dropping the key.
  bool auto_execute = false;
};
inline auto describe(records::For<MissionImportRequest> r) {
  using R = MissionImportRequest;
  return r.record("MissionImportRequest", r.required("goal", &R::goal), r.omitted("strategy", &R::strategy),
                  r.omitted("conductor_model", &R::conductor_model), r.omitted("workers", &R::workers),
                  r.required("tasks", &R::tasks), r.omitted("system_prompt", &R::system_prompt),
                  r.omitted("max_steps", &R::max_steps), r.required("auto_execute", &R::auto_execute));
}

// A partial update: a default-constructed request has no field set. Goal, strategy and
// conductor_model have no place here, so this record cannot change them.
struct MissionPlanUpdateRequest {
  // Three cases matter: std::nullopt leaves the key out, an engaged empty vector writes an empty
  // list, and a filled one writes its tasks. Assigning {} to this member resets it to unset; an
  // empty list takes an explicit std::vector<JsonObject>{}.
  std::optional<std::vector<JsonObject>> tasks{};
  std::optional<MissionWorkers> workers{};
  std::optional<std::string> system_prompt{};
  std::optional<std::int32_t> max_steps{};
  std::optional<std::string> context{};
};
inline auto describe(records::For<MissionPlanUpdateRequest> r) {
  using R = MissionPlanUpdateRequest;
  return r.record("MissionPlanUpdateRequest", r.omitted("tasks", &R::tasks), r.omitted("workers", &R::workers),
                  r.omitted("system_prompt", &R::system_prompt), r.omitted("max_steps", &R::max_steps),
                  r.omitted("context", &R::context));
}

struct MissionConfirmRequest {
  // Starts as false and is written even then, so a request whose caller forgets this field says
  // no, not yes.
  bool confirmed = false;
  // Independent of confirmed: the record lets feedback accompany either answer.
  std::optional<std::string> feedback{};
};
inline auto describe(records::For<MissionConfirmRequest> r) {
  return r.record("MissionConfirmRequest", r.required("confirmed", &MissionConfirmRequest::confirmed),
                  r.omitted("feedback", &MissionConfirmRequest::feedback));
}

struct MissionChatRequest {
  std::string message{};
  // Has three states: unset leaves the key out, while false and true are both written.
  std::optional<bool> stream{};
};
inline auto describe(records::For<MissionChatRequest> r) {
  return r.record("MissionChatRequest", r.required("message", &MissionChatRequest::message),
                  r.omitted("stream", &MissionChatRequest::stream));
}

struct MissionCreateResponse {
  // The one required key of this reply, because later calls on the mission need it. A body without
  // it does not decode, whereas a missing session_id or created_at does.
  std::string mission_id{};
  // Defaulted to an empty string, so a missing status and an empty one look the same; the optional
  // fields below keep that difference.
  std::string status{};
  std::optional<std::string> session_id{};
  std::optional<std::string> conductor_model{};
  std::optional<std::string> strategy{};
  std::optional<MissionWorkers> workers{};
  std::optional<std::string> created_at{};
  // Read from the body itself, apart from the metadata that Replied carries.
  std::optional<std::string> request_id{};
};
inline auto describe(records::For<MissionCreateResponse> r) {
  using R = MissionCreateResponse;
  return r.record("MissionCreateResponse", r.required("mission_id", &R::mission_id),
                  r.defaulted("status", &R::status), r.optional("session_id", &R::session_id),
                  r.optional("conductor_model", &R::conductor_model), r.optional("strategy", &R::strategy),
                  r.optional("workers", &R::workers), r.optional("created_at", &R::created_at),
                  r.optional("request_id", &R::request_id));
}

// Has no required key, so a task that has not yet produced a result or error still decodes, with
// those fields unset. Test the optionals before reading them.
struct MissionTask {
  std::optional<std::string> id{};
  std::optional<std::string> name{};
  std::optional<std::string> description{};
  std::optional<std::string> worker{};
  std::optional<std::string> model{};
  std::optional<std::string> status{};
  std::optional<std::string> result{};
  std::optional<std::string> error{};
  // Zero stands both for a reported 0 and for a missing key, here and in the two token counters.
  std::int32_t step = 0;
  std::int32_t tokens_in = 0;
  std::int32_t tokens_out = 0;
};
inline auto describe(records::For<MissionTask> r) {
  using R = MissionTask;
  return r.record("MissionTask", r.optional("id", &R::id), r.optional("name", &R::name),
                  r.optional("description", &R::description), r.optional("worker", &R::worker),
                  r.optional("model", &R::model), r.optional("status", &R::status), r.optional("result", &R::result),
                  r.optional("error", &R::error), r.defaulted("step", &R::step),
                  r.defaulted("tokens_in", &R::tokens_in), r.defaulted("tokens_out", &R::tokens_out));
}

// Serves both as the whole reply of mission_get and as an entry of mission_list. With no required
// keys, a shorter entry decodes too; even id may be unset, so check it before passing it to
// another call.
struct MissionDetail {
  std::optional<std::string> id{};
  std::optional<std::string> user_id{};
  std::optional<std::string> goal{};
  std::optional<std::string> strategy{};
  std::optional<std::string> conductor_model{};
  std::optional<std::string> status{};
  // The three times are kept as the text received; parsing and comparing them is left to the
  // caller.
  std::optional<std::string> created_at{};
  std::optional<std::string> started_at{};
  std::optional<std::string> completed_at{};
  std::optional<std::string> error{};
  // 64 bits wide, unlike total_steps: a 32-bit counter would end at 2147483647. Keep the width
  // when summing costs over missions.
  std::int64_t cost_ticks = 0;
  std::int32_t total_steps = 0;
  std::optional<std::string> session_id{};
  std::optional<std::string> result{};
  // Empty when the body has no tasks key as well as when its list is empty.
  std::vector<MissionTask> tasks{};
  bool approved = false;
  std::optional<std::string> commit_sha{};
};
inline auto describe(records::For<MissionDetail> r) {
  using R = MissionDetail;
  return r.record("MissionDetail", r.optional("id", &R::id), r.optional("user_id", &R::user_id),
                  r.optional("goal", &R::goal), r.optional("strategy", &R::strategy),
                  r.optional("conductor_model", &R::conductor_model), r.optional("status", &R::status),
                  r.optional("created_at", &R::created_at), r.optional("started_at", &R::started_at),
                  r.optional("completed_at", &R::completed_at), r.optional("error", &R::error),
                  r.defaulted("cost_ticks", &R::cost_ticks), r.defaulted("total_steps", &R::total_steps),
                  r.optional("session_id", &R::session_id), r.optional("result", &R::result),
                  r.defaulted("tasks", &R::tasks), r.defaulted("approved", &R::approved),
                  r.optional("commit_sha", &R::commit_sha));
}

struct MissionListResponse {
  std::vector<MissionDetail> missions{};
};
inline auto describe(records::For<MissionListResponse> r) {
  // Defaulted, so a reply without the key reads as no missions and not as an error.
  return r.record("MissionListResponse", r.defaulted("missions", &MissionListResponse::missions));
}

// Shared by the update, confirm, resume, pause and cancel calls, which is why no key is required
// and each caller looks at the field that concerns it.
struct MissionStatusResponse {
  std::optional<std::string> mission_id{};
  std::optional<std::string> status{};
  // An optional bool tests true as soon as it holds a value, even false. With a reply of confirmed
  // = false, if (r.confirmed) is taken; use r.confirmed.value_or(false) to treat unset and false
  // alike.
  std::optional<bool> confirmed{};
  std::optional<bool> approved{};
  std::optional<bool> deleted{};
  std::optional<bool> updated{};
  std::optional<std::string> commit_sha{};
};
inline auto describe(records::For<MissionStatusResponse> r) {
  using R = MissionStatusResponse;
  return r.record("MissionStatusResponse", r.optional("mission_id", &R::mission_id), r.optional("status", &R::status),
                  r.optional("confirmed", &R::confirmed), r.optional("approved", &R::approved),
                  r.optional("deleted", &R::deleted), r.optional("updated", &R::updated),
                  r.optional("commit_sha", &R::commit_sha));
}

struct MissionChatUsage {
  std::int32_t input_tokens = 0;
  std::int32_t output_tokens = 0;
};
inline auto describe(records::For<MissionChatUsage> r) {
  return r.record("MissionChatUsage", r.defaulted("input_tokens", &MissionChatUsage::input_tokens),
                  r.defaulted("output_tokens", &MissionChatUsage::output_tokens));
}

struct MissionChatResponse {
  std::optional<std::string> mission_id{};
  std::optional<std::string> content{};
  std::optional<std::string> model{};
  std::int64_t cost_ticks = 0;
  // Unset means that no usage was reported, while a present record with zeros can also come from
  // missing counters, since both of its keys are defaulted.
  std::optional<MissionChatUsage> usage{};
};
inline auto describe(records::For<MissionChatResponse> r) {
  using R = MissionChatResponse;
  return r.record("MissionChatResponse", r.optional("mission_id", &R::mission_id), r.optional("content", &R::content),
                  r.optional("model", &R::model), r.defaulted("cost_ticks", &R::cost_ticks),
                  r.optional("usage", &R::usage));
}

// Mission ids and the status filter go into paths percent-encoded as one segment.
std::expected<Replied<MissionCreateResponse>, Error> mission_create(const TrellionClient& client,
                                                                    const MissionCreateRequest& request);
// Returns the same record as mission_create, so the code that follows can treat both kinds of
// mission alike.
std::expected<Replied<MissionCreateResponse>, Error> mission_import(const TrellionClient& client,
                                                                    const MissionImportRequest& request);
std::expected<Replied<MissionDetail>, Error> mission_get(const TrellionClient& client, std::string_view mission_id);
// Without a status no filter is given; an engaged empty string is a different argument from the
// default. A string literal converts implicitly, but a std::string_view has to be made a
// std::string first.
std::expected<Replied<MissionListResponse>, Error> mission_list(const TrellionClient& client,
                                                                const std::optional<std::string>& status = {});
// One PUT, no retry.
std::expected<Replied<MissionStatusResponse>, Error> mission_update_plan(const TrellionClient& client,
                                                                         std::string_view mission_id,
                                                                         const MissionPlanUpdateRequest& request);
// Carries both answers, so a rejection goes through here too, with confirmed left false.
std::expected<Replied<MissionStatusResponse>, Error> mission_confirm_structure(const TrellionClient& client,
                                                                               std::string_view mission_id,
                                                                               const MissionConfirmRequest& request);
// One POST of "{}" each, no retry.
std::expected<Replied<MissionStatusResponse>, Error> mission_resume(const TrellionClient& client,
                                                                    std::string_view mission_id);
std::expected<Replied<MissionStatusResponse>, Error> mission_pause(const TrellionClient& client,
                                                                   std::string_view mission_id);
// Resume, pause and cancel share one signature and reply type, so the compiler will not notice if
// they are swapped.
std::expected<Replied<MissionStatusResponse>, Error> mission_cancel(const TrellionClient& client,
                                                                    std::string_view mission_id);
std::expected<Replied<MissionChatResponse>, Error> mission_chat(const TrellionClient& client,
                                                                std::string_view mission_id,
                                                                const MissionChatRequest& request);

}  // namespace trellion::sdk
