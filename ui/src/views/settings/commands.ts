// The native commands behind the settings panels, with the shapes of their answers.
// Every key, token and password passes straight from its field to its command: nothing here
// keeps one.

import { invoke } from '../../bridge';

// Which credentials the native side holds: booleans only, never a key.
export interface ApiKeyStatus {
  xai: boolean;
  xai_management: boolean;
  trellion: boolean;
  proxy: boolean;
  use_trellion: boolean;
  use_proxy: boolean;
  openai: boolean;
  anthropic: boolean;
  gemini: boolean;
  deepseek: boolean;
  alpaca: boolean;
  alpaca_secret: boolean;
  github: boolean;
  brave_search: boolean;
  joplin: boolean;
  cloudflare_token: boolean;
  cloudflare_account: boolean;
}

export type Provider = Exclude<keyof ApiKeyStatus, 'proxy' | 'use_trellion' | 'use_proxy'>;

export interface AccountSession {
  sessionToken: string;
  email: string;
  keyPrefix: string | null;
  apiKey: string | null;
  plan: string;
  creditUsd: string;
  subscriptionStatus: string;
  isNewUser: boolean;
}

export interface CreditBalance {
  balanceTicks: number;
  balanceUsd: number;
}

export interface ModelUsage {
  model: string;
  inputTokens: number;
  outputTokens: number;
  totalCost: number;
  count: number;
}

export interface ProviderUsage {
  provider: string;
  totalCost: number;
  inputTokens: number;
  outputTokens: number;
  images: number;
  videoSeconds: number;
  count: number;
}

export interface UsageSummary {
  totalInputTokens: number;
  totalOutputTokens: number;
  totalReasoningTokens: number;
  totalCachedTokens: number;
  totalCost: number;
  recordCount: number;
  byModel: ModelUsage[];
  byProvider: ProviderUsage[];
  totalImages: number;
  totalVideoSeconds: number;
  totalVoiceSeconds: number;
  totalSearches: number;
  totalImageEdits: number;
}

// A row of the store's alert table as the "usage-alert" event carries it.
export interface UsageAlert {
  id?: string;
  ts?: string;
  alert_type?: string;
  severity?: string;
  message?: string;
  model?: string;
}

export interface GcloudStatus {
  authenticated: boolean;
  account: string | null;
  project: string | null;
  tokenAvailable: boolean;
  error: string | null;
}

export interface DbStatus {
  mode: string;
  connected: boolean;
  isExternal: boolean;
  url?: string | null;
  memoryReady: boolean;
}

export type DbAuthType = 'none' | 'credentials' | 'jwt';

export interface DbConfigInfo {
  mode: string;
  externalUrl?: string | null;
  externalNamespace?: string | null;
  authType: string;
  isExternal: boolean;
  connected: boolean;
}

export interface DbSettingsRequest {
  mode: 'embedded' | 'external';
  externalUrl: string | null;
  externalNamespace: string | null;
  authType: DbAuthType;
  token: string | null;
  username: string | null;
  password: string | null;
}

export type CloudStatus =
  | { status: 'disconnected' }
  | { status: 'connecting' }
  | { status: 'connected'; url: string }
  | { status: 'error'; message: string };

export interface CloudConfig {
  url: string;
  token: string;
  sync_projects: string[];
  sync_embeddings: boolean;
}

// The text of a failed call: commands reject with their error text, which is shown as it is.
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export const commands = {
  apiKeyStatus: () => invoke<ApiKeyStatus>('get_api_key_status'),
  setApiKey: (provider: Provider, key: string) => invoke<null>('set_api_key', { provider, key }),
  clearApiKey: (provider: Provider) => invoke<null>('clear_api_key', { provider }),
  setUseTrellion: (enabled: boolean) => invoke<null>('set_use_trellion', { enabled }),

  googleSignIn: () => invoke<AccountSession>('google_auth_start'),
  appleSignIn: () => invoke<AccountSession>('apple_auth_start'),
  creditBalance: () => invoke<CreditBalance>('get_credit_balance'),

  // The folder argument is required by the command but does not narrow the report.
  usageSummary: () => invoke<UsageSummary>('get_usage_summary', { sandboxPath: '' }),

  gcloudStatus: () => invoke<GcloudStatus>('check_gcloud_status'),
  setGcloudProject: (projectId: string) => invoke<string>('set_gcloud_project', { projectId }),
  gcloudLogin: () => invoke<string>('launch_gcloud_login'),

  dbStatus: () => invoke<DbStatus>('db_status'),
  dbConfig: () => invoke<DbConfigInfo>('db_get_config'),
  saveDbConfig: (request: DbSettingsRequest) =>
    invoke<DbConfigInfo>('db_set_config', { ...request }),
  testDbConnection: (url: string, auth: Pick<DbSettingsRequest, 'authType' | 'token' | 'username' | 'password'>) =>
    invoke<string>('db_test_connection', { url, ...auth }),

  cloudStatus: () => invoke<CloudStatus>('cloud_status'),
  cloudConnect: (config: CloudConfig) => invoke<CloudStatus>('cloud_connect', { config }),
  cloudDisconnect: () => invoke<null>('cloud_disconnect'),
};
