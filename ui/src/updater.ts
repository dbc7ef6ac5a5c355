// The update flow, loaded on demand: ask the updater plugin for a newer version, then download
// and install it (the native side checks its signature first) and restart.

import { invokePlugin, openChannel } from './bridge';

export interface Update {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string | null;
  body?: string | null;
}

export type UpdateStatus = 'downloading' | 'ready';

export interface UpdateProgress {
  status: UpdateStatus;
  percent: number;
  version: string;
}

type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

// The newer version, or null when the check found none; rejects when the check itself failed
// (no network, no answer), which is not the same as being up to date.
export async function check(): Promise<Update | null> {
  try {
    return (await invokePlugin<Update | null>('plugin:updater|check')) ?? null;
  } catch (error) {
    console.warn('Update check failed:', error);
    throw error;
  }
}

export async function downloadAndInstall(
  update: Update,
  onProgress?: (progress: UpdateProgress) => void,
): Promise<void> {
  const report = (status: UpdateStatus, percent: number) =>
    onProgress?.({ status, percent, version: update.version });

  report('downloading', 0);
  let contentLength = 0;
  let received = 0;
  const channel = openChannel<DownloadEvent>((message) => {
    switch (message.event) {
      case 'Started':
        contentLength = message.data.contentLength ?? 0;
        break;
      case 'Progress':
        received += message.data.chunkLength;
        report('downloading', contentLength > 0 ? Math.round((received * 100) / contentLength) : 0);
        break;
      case 'Finished':
        report('ready', 100);
        break;
    }
  });
  try {
    await invokePlugin('plugin:updater|download_and_install', { rid: update.rid, onEvent: channel });
  } finally {
    channel.close();
  }
  await invokePlugin('plugin:process|restart');
}
