// Whose agent run the Agent page has under way, and the paired devices' prompts that wait for it.
// One run at a time: a device's prompt never takes over a run the desktop (or another device)
// started. Whose each question is, who may answer it and which run a device's Stop ends are the
// native side's to decide; the page passes a device prompt's id on to the run it starts.

import { makeSessionStore } from '../../stores/chat_session';

export interface RunOwner {
  // The device whose prompt the run is; null for the desktop's own run.
  deviceId: string | null;
}

export interface WaitingPrompt {
  deviceId: string;
  prompt: string;
  // The id the bridge gave the prompt; agent_run makes the run that device's by it.
  promptId?: string;
}

export const deviceRuns = makeSessionStore(() => ({
  owner: null as RunOwner | null,
  // Oldest first; one per device, its newest.
  waiting: [] as WaitingPrompt[],
}));

// Marks a run as begun for `deviceId` (null: the desktop); nothing when a run is already going.
export function beginRun(deviceId: string | null): RunOwner | null {
  if (deviceRuns.get().owner) return null;
  const owner: RunOwner = { deviceId };
  deviceRuns.set('owner', owner);
  return owner;
}

// Ends `owner`'s run; the prompt that waited longest, if any, is the next to run.
export function endRun(owner: RunOwner): WaitingPrompt | undefined {
  if (deviceRuns.get().owner !== owner) return undefined;
  deviceRuns.set('owner', null);
  const [next, ...rest] = deviceRuns.get().waiting;
  deviceRuns.set('waiting', rest);
  return next;
}

// A device's prompt while a run is going waits for that run; a newer prompt from the same device
// takes the place of the one it had waiting. False when no run is going (the prompt runs now).
export function waitForRun(prompt: WaitingPrompt): boolean {
  if (!deviceRuns.get().owner) return false;
  deviceRuns.set('waiting', (list) => [...list.filter((entry) => entry.deviceId !== prompt.deviceId), prompt]);
  return true;
}

// A Stop from `deviceId`, or from the bridge's kill switch (null), which covers every device: the
// waiting prompts it covers are dropped. The native side has stopped the runs themselves.
export function stopFromDevice(deviceId: string | null) {
  deviceRuns.set('waiting', (list) => (deviceId === null ? [] : list.filter((entry) => entry.deviceId !== deviceId)));
}

// The device a "bridge-agent-cancel" came from: the bridge sets it on a device's own Stop and
// leaves it out of the kill switch's.
export function cancellingDevice(payload: unknown): string | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const { deviceId } = payload as Record<string, unknown>;
  return typeof deviceId === 'string' ? deviceId : null;
}
