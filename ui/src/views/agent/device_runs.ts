// Whose agent run is under way, and the paired devices' prompts that wait for it. One run at a
// time: a device's prompt never takes over a run the desktop (or another device) started, a
// question goes to a device only from that device's own run, an answer is taken only from the
// device the question was put to, and a device's Stop ends only its own run.

import { makeSessionStore } from '../../stores/chat_session';

export interface RunOwner {
  // The device whose prompt the run is; null for the desktop's own run.
  deviceId: string | null;
  // The questions of this run put to that device and not answered yet.
  asked: Set<string>;
}

export interface WaitingPrompt {
  deviceId: string;
  prompt: string;
}

export const deviceRuns = makeSessionStore(() => ({
  owner: null as RunOwner | null,
  // Oldest first; one per device, its newest.
  waiting: [] as WaitingPrompt[],
}));

// Marks a run as begun for `deviceId` (null: the desktop); nothing when a run is already going.
export function beginRun(deviceId: string | null): RunOwner | null {
  if (deviceRuns.get().owner) return null;
  const owner: RunOwner = { deviceId, asked: new Set() };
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

// The device a question of the run under way is put to: only a device's own run asks it, and a
// question that a relay device's tool call raised belongs to that call, not to this run.
export function deviceToAsk(requestId: string, remote: boolean): string | null {
  const owner = deviceRuns.get().owner;
  if (!owner || owner.deviceId === null || remote) return null;
  owner.asked.add(requestId);
  return owner.deviceId;
}

// Whether `deviceId`'s answer to `requestId` is taken: only for a question of its own run that
// was put to it and is still open, once.
export function takeAnswer(deviceId: string | null, requestId: string): boolean {
  const owner = deviceRuns.get().owner;
  if (!owner || owner.deviceId === null || deviceId !== owner.deviceId || !owner.asked.has(requestId)) return false;
  owner.asked.delete(requestId);
  return true;
}

// A Stop from `deviceId`, or from the bridge's kill switch (null), which stops all remote work:
// the waiting prompts it covers are dropped, and true when the run under way is one it may stop.
export function stopFromDevice(deviceId: string | null): boolean {
  deviceRuns.set('waiting', (list) => (deviceId === null ? [] : list.filter((entry) => entry.deviceId !== deviceId)));
  const owner = deviceRuns.get().owner;
  if (!owner || owner.deviceId === null) return false;
  return deviceId === null || owner.deviceId === deviceId;
}

// The device a "bridge-agent-cancel" came from: the bridge sets it on a device's own Stop and
// leaves it out of the kill switch's.
export function cancellingDevice(payload: unknown): string | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const { deviceId } = payload as Record<string, unknown>;
  return typeof deviceId === 'string' ? deviceId : null;
}
