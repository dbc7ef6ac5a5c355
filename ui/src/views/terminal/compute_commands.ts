// The native compute and SSH terminal commands as the terminal page calls them.

import { type Channel, invoke } from '../../bridge';

export type {
  ProvisionRequest,
  SshSessionSummary,
  TransferRequest,
  VmTemplate,
} from '../../generated/commands';

import type { ProvisionRequest, TransferRequest } from '../../generated/commands';

// What the service tells of one instance; the program passes it through unread.
export interface ComputeInstance {
  id?: string;
  instanceId?: string;
  name?: string;
  status?: string;
  templateId?: string;
  template?: string;
  zone?: string;
  externalIp?: string | null;
  [key: string]: unknown;
}

export function instanceIdOf(instance: ComputeInstance): string {
  return String(instance.id ?? instance.instanceId ?? '');
}

export const computeCommands = {
  templates: () => invoke('compute_templates'),
  instances: () => invoke('compute_list_instances') as Promise<ComputeInstance[]>,
  status: (instanceId: string) => invoke('compute_instance_status', { instanceId }),
  provision: (request: ProvisionRequest) => invoke('compute_provision', { request }),
  transfer: (request: TransferRequest) => invoke('compute_transfer', { request }),
  teardown: (instanceId: string) => invoke('compute_teardown', { instanceId }),
  execute: (instanceId: string, command: string) => invoke('compute_execute', { instanceId, command }),
  // The instance's own key pair on this machine: made (or made anew) and its public half shown,
  // or installed for the instance's login user.
  keygen: (instanceId: string) => invoke('compute_ssh_keygen', { instanceId }),
  installKey: (instanceId: string) => invoke('compute_ssh_inject_key', { instanceId }),
};

export const sshCommands = {
  connect: (instanceId: string, name: string, cols: number, rows: number, onOutput: Channel) =>
    invoke('compute_ssh_connect', { instanceId, name, cols, rows, onOutput }),
  send: (sessionId: string, data: string) => invoke('compute_ssh_send', { sessionId, data }),
  resize: (sessionId: string, cols: number, rows: number) => invoke('compute_ssh_resize', { sessionId, cols, rows }),
  output: (sessionId: string, lines: number) => invoke('compute_ssh_output', { sessionId, lines }),
  list: () => invoke('compute_ssh_list'),
  close: (sessionId: string, cleanupKeys: boolean) => invoke('compute_ssh_close', { sessionId, cleanupKeys }),
};
