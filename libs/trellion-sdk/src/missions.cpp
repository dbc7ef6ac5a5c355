/*
 * Maps each mission operation to a path under /tai/v1/missions and returns the helper's result
 * unchanged, reply metadata included. Operations on one mission build their path with
 * mission_path, while create, import and list use fixed paths. Create, import, get, list, confirm
 * and chat go through the retrying helpers; the plan update, resume, pause and cancel go through
 * put_json and post_json instead.
 */
#include "trellion/sdk/missions.h"

namespace trellion::sdk {
namespace {

// The id is percent-encoded, so a slash in it cannot open a new segment: id "a/b" with action
// "/plan" gives "/tai/v1/missions/a%2Fb/plan". The action is appended as it stands and must bring
// its own leading slash.
std::string mission_path(std::string_view mission_id, std::string_view action = {}) {
  return "/tai/v1/missions/" + encode_path_segment(mission_id) + std::string(action);
}

}  // namespace

std::expected<Replied<MissionCreateResponse>, Error> mission_create(const TrellionClient& client,
                                                                    const MissionCreateRequest& request) {
  return post_with_retry<MissionCreateResponse>(client, "/tai/v1/missions/create", request);
}

std::expected<Replied<MissionCreateResponse>, Error> mission_import(const TrellionClient& client,
                                                                    const MissionImportRequest& request) {
  return post_with_retry<MissionCreateResponse>(client, "/tai/v1/missions/import", request);
}

std::expected<Replied<MissionDetail>, Error> mission_get(const TrellionClient& client, std::string_view mission_id) {
  return get_with_retry<MissionDetail>(client, mission_path(mission_id));
}

std::expected<Replied<MissionListResponse>, Error> mission_list(const TrellionClient& client,
                                                                const std::optional<std::string>& status) {
  std::string path = "/tai/v1/missions/list";
  // An absent status sends no query at all, while an empty one still sends "?status=". The segment
  // encoder also suits a query value, since it escapes the separators: "a&b" becomes "a%26b".
  if (status) path += "?status=" + encode_path_segment(*status);
  return get_with_retry<MissionListResponse>(client, path);
}

std::expected<Replied<MissionStatusResponse>, Error> mission_update_plan(const TrellionClient& client,
                                                                         std::string_view mission_id,
                                                                         const MissionPlanUpdateRequest& request) {
  // The plan is the one operation here sent with PUT; the mission is named only in the path, so
  // the id must be given apart from the request.
  return put_json<MissionStatusResponse>(client, mission_path(mission_id, "/plan"), request);
}

std::expected<Replied<MissionStatusResponse>, Error> mission_confirm_structure(const TrellionClient& client,
                                                                               std::string_view mission_id,
                                                                               const MissionConfirmRequest& request) {
  return post_with_retry<MissionStatusResponse>(client, mission_path(mission_id, "/confirm-structure"), request);
}

std::expected<Replied<MissionStatusResponse>, Error> mission_resume(const TrellionClient& client,
                                                                    std::string_view mission_id) {
  // Resume, pause and cancel hand over no request record: the path alone says which mission is
  // meant and what should happen to it.
  return post_json<MissionStatusResponse>(client, mission_path(mission_id, "/resume"));
}

std::expected<Replied<MissionStatusResponse>, Error> mission_pause(const TrellionClient& client,
                                                                   std::string_view mission_id) {
  return post_json<MissionStatusResponse>(client, mission_path(mission_id, "/pause"));
}

std::expected<Replied<MissionStatusResponse>, Error> mission_cancel(const TrellionClient& client,
                                                                    std::string_view mission_id) {
  return post_json<MissionStatusResponse>(client, mission_path(mission_id, "/cancel"));
}

std::expected<Replied<MissionChatResponse>, Error> mission_chat(const TrellionClient& client,
                                                                std::string_view mission_id,
                                                                const MissionChatRequest& request) {
  return post_with_retry<MissionChatResponse>(client, mission_path(mission_id, "/chat"), request);
}

}  // namespace trellion::sdk
