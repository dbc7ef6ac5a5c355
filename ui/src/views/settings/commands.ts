// The native commands behind the settings panels. Their argument and answer types are the
// native declarations' (generated/commands.ts). Every key, token and password passes straight
// from its field to its command: nothing here keeps one.

import { type ArgsOf, invoke } from '../../bridge';
import type { ApiKeyStatus, CloudConfig, JsonValue } from '../../generated/commands';

export type {
  BridgePairingData, BridgeStatus, PairedDevice, BrivelPairingInfo, BrivelStatus,
  AccountSession, ApiKeyStatus, CloudConfig, CloudStatus, CreditBalance, DbConfigInfo, DbStatus, GcloudStatus,
  SyncSummary, SystemSnapshotResult,
} from '../../generated/commands';

// The key names a panel may set or clear; the native side takes any text and refuses others.
export type Provider = Exclude<keyof ApiKeyStatus, 'proxy' | 'use_trellion' | 'use_proxy'>;

export type DbAuthType = 'none' | 'credentials' | 'jwt';

// The settings a panel saves: the declared arguments, with the choices the panel offers.
export type DbSettingsRequest = ArgsOf<'db_set_config'> & { mode: 'embedded' | 'external'; authType: DbAuthType };

export const commands = {
  apiKeyStatus: () => invoke('get_api_key_status'),
  setApiKey: (provider: Provider, key: string) => invoke('set_api_key', { provider, key }),
  clearApiKey: (provider: Provider) => invoke('clear_api_key', { provider }),
  setUseTrellion: (enabled: boolean) => invoke('set_use_trellion', { enabled }),
  // The text of a secure note: a key handed over through a Quillet link.
  importQuilletKey: (url: string) => invoke('import_quillet_key', { url }),

  googleSignIn: () => invoke('google_auth_start'),
  appleSignIn: () => invoke('apple_auth_start'),
  creditBalance: () => invoke('get_credit_balance'),

  gcloudStatus: () => invoke('check_gcloud_status'),
  setGcloudProject: (projectId: string) => invoke('set_gcloud_project', { projectId }),
  gcloudLogin: () => invoke('launch_gcloud_login'),

  dbStatus: () => invoke('db_status'),
  dbConfig: () => invoke('db_get_config'),
  saveDbConfig: (request: DbSettingsRequest) => invoke('db_set_config', { ...request }),
  testDbConnection: (url: string, auth: Pick<DbSettingsRequest, 'authType' | 'token' | 'username' | 'password'>) =>
    invoke('db_test_connection', { url, ...auth }),

  // A Markdown report of this machine: OS, shell, installed developer tools, extra PATH folders.
  systemSnapshot: () => invoke('generate_system_snapshot'),

  cloudStatus: () => invoke('cloud_status'),
  cloudConnect: (config: CloudConfig) => invoke('cloud_connect', { config }),
  cloudDisconnect: () => invoke('cloud_disconnect'),
  // One project's code graph copied to the cloud instance, replacing its earlier copy there.
  cloudSyncProject: (namespace: string, includeEmbeddings: boolean) =>
    invoke('cloud_sync_project', { namespace, includeEmbeddings }),
  // Text files passed between devices through the cloud instance.
  pushTransfer: (path: string, content: string) => invoke('cloud_push_file', { path, content }),
  listTransfers: () => invoke('cloud_list_transfers'),
  fetchTransfer: (transferId: string, localPath: string) => invoke('cloud_fetch_transfer', { transferId, localPath }),
  deleteTransfer: (transferId: string) => invoke('cloud_delete_transfer', { transferId }),

  startBridge: (port: number | null, allowNetwork?: boolean) =>
    invoke('start_remote_bridge', allowNetwork ? { port, allowNetwork } : { port }),
  stopBridge: () => invoke('stop_remote_bridge'),
  bridgeStatus: () => invoke('get_bridge_status'),
  pairingData: (port: number | null) => invoke('get_pairing_data', { port }),
  pairedDevices: () => invoke('list_paired_devices'),
  removePairedDevice: (deviceId: string) => invoke('remove_paired_device', { deviceId }),
  pauseAgent: () => invoke('bridge_pause_agent'),
  resumeAgent: () => invoke('bridge_resume_agent'),
  resetKillSwitch: () => invoke('bridge_reset_kill_switch'),
  killAgent: () => invoke('bridge_kill_agent'),
  checkTunnel: () => invoke('bridge_check_tunnel'),
  tunnelUrl: () => invoke('bridge_get_tunnel_url'),
  startTunnel: () => invoke('bridge_start_tunnel'),
  stopTunnel: () => invoke('bridge_stop_tunnel'),

  brivelStatus: () => invoke('brivel_status'),
  brivelInit: () => invoke('brivel_init'),
  brivelSend: (message: JsonValue) => invoke('brivel_send', { message }),
  brivelPairGenerate: () => invoke('brivel_pair_generate'),
  brivelPairAccept: (qrJson: string) => invoke('brivel_pair_accept', { qrJson }),
  brivelConnect: () => invoke('brivel_connect'),
  brivelDisconnect: () => invoke('brivel_disconnect'),
  brivelUnpair: () => invoke('brivel_unpair'),
  brivelRemoteFolder: () => invoke('brivel_get_remote_folder'),
  brivelSetRemoteFolder: (folder: string | null) => invoke('brivel_set_remote_folder', { folder }),
};
