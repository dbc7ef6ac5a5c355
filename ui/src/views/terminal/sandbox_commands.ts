// The native sandbox commands as the terminal page calls them.

import { invoke } from '../../bridge';
import type { SandboxConfig } from '../../generated/commands';

export type { ContainerRuntime, RuntimeInfo, SandboxConfig, SandboxStatus } from '../../generated/commands';

export const sandboxCommands = {
  runtimes: () => invoke('sandbox_detect_runtimes'),
  config: () => invoke('sandbox_get_config'),
  save: (config: SandboxConfig) => invoke('sandbox_set_config', { config }),
  start: (config: SandboxConfig) => invoke('sandbox_start', { config }),
  stop: () => invoke('sandbox_stop'),
  status: () => invoke('sandbox_status_cmd'),
  startService: (runtime: string) => invoke('sandbox_start_daemon', { runtime }),
  buildImage: () => invoke('sandbox_build_image'),
};
