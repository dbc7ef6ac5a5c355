#pragma once
// How the `config` argument of `cloud_connect` decodes: all four keys required, a repeated key
// refused, the array of the four values accepted too; a longer array fails with its length on
// every road, JSON text included.

#include "db/cloud.h"
#include "records/records.h"

namespace kestrune::db {

inline auto describe(records::For<CloudConfig> r) {
  return r.record("CloudConfig", r.required("url", &CloudConfig::url), r.required("token", &CloudConfig::token),
                  r.required("sync_projects", &CloudConfig::sync_projects),
                  r.required("sync_embeddings", &CloudConfig::sync_embeddings))
      .counts_surplus_elements();
}

}  // namespace kestrune::db
