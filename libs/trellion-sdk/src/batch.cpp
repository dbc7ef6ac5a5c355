/*
 * Submits batch jobs, lists them and looks up one by its id, giving back the decoded reply without
 * its metadata.
 */
#include "trellion/sdk/batch.h"

namespace trellion::sdk {

std::expected<BatchSubmitResponse, Error> submit_batch(const TrellionClient& client,
                                                       const std::vector<BatchJobInput>& jobs) {
  return without_meta(post_with_retry<BatchSubmitResponse>(client, "/tai/v1/batch", BatchSubmission{jobs}));
}

std::expected<BatchJobsResponse, Error> list_batch_jobs(const TrellionClient& client) {
  return without_meta(get_with_retry<BatchJobsResponse>(client, "/tai/v1/batch/jobs"));
}

std::expected<BatchJobInfo, Error> get_batch_status(const TrellionClient& client, std::string_view job_id) {
  // The id is encoded as a single path segment, so a slash inside it cannot change the path.
  return without_meta(get_with_retry<BatchJobInfo>(client, "/tai/v1/batch/jobs/" + encode_path_segment(job_id)));
}

}  // namespace trellion::sdk
