// The native usage store as the usage page reads it. The summary's type is the native
// declaration's (generated/commands.ts).

import { invoke } from '../../bridge';

export type { ModelUsage, ProviderUsage, UsageRecord, UsageSummary } from '../../generated/commands';

// A row of the store's alert table as the "usage-alert" event carries it.
export type { UsageAlert } from '../../generated/commands';

export const usageCommands = {
  // The folder argument is required by the command but does not narrow the report.
  summary: () => invoke('get_usage_summary', { sandboxPath: '' }),
  // Every metered call, newest first; the folder argument does not narrow the list either.
  records: () => invoke('get_usage_records', { sandboxPath: '' }),
  // Where the usage store and the other data files live.
  dataFolder: () => invoke('get_app_data_dir'),
};
