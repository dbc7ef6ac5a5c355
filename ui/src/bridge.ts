// The native side as the page sees it: the object the window shell injects before any page
// script runs. Outside the shell (a plain browser) it is absent and calls fail politely.

// Written by the native build (kestrune_write_command_types) from the command and event tables.
import type { Commands, Events } from './generated/commands';

export type Unlisten = () => void;

// A one-way stream from one native call back to the page. Passed among a call's arguments,
// it travels as "__CHANNEL__:<id>".
export interface Channel {
  readonly id: number;
  close(): void;
  toJSON(): string;
}

export interface KestruneBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  // Handlers receive {event, payload}.
  listen(event: string, handler: (message: { event: string; payload: unknown }) => void): Unlisten;
  channel(onMessage: (message: unknown) => void): Channel;
  // Texts the native side has the page show once it is up.
  readonly notices?: readonly string[];
}

declare global {
  interface Window {
    __KESTRUNE__?: KestruneBridge;
  }
}

export type CommandName = keyof Commands;
export type ArgsOf<K extends CommandName> = Commands[K]['args'];
export type AnswerOf<K extends CommandName> = Commands[K]['answer'];

// The arguments may be left out where the command needs none of them.
type ArgsParameter<K extends CommandName> = {} extends ArgsOf<K> ? [args?: ArgsOf<K>] : [args: ArgsOf<K>];

function call(cmd: string, args: object): Promise<unknown> {
  const bridge = window.__KESTRUNE__;
  if (!bridge) return Promise.reject(new Error('Kestrune is not running: no native bridge'));
  return bridge.invoke(cmd, args as Record<string, unknown>);
}

// Calls a command of the native table, typed by its declarations.
export function invoke<K extends CommandName>(cmd: K, ...[args]: ArgsParameter<K>): Promise<AnswerOf<K>> {
  return call(cmd, args ?? {}) as Promise<AnswerOf<K>>;
}

// Calls a plugin ("plugin:<name>|<command>"), whose commands are not in the native table.
export function invokePlugin<T>(cmd: `plugin:${string}`, args: Record<string, unknown> = {}): Promise<T> {
  return call(cmd, args) as Promise<T>;
}

// The text of a failed call: commands reject with their error text, which is shown as it is.
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export type EventName = keyof Events;
export type PayloadOf<K extends EventName> = Events[K];

// Follows an event, its payload typed by its declaration (scripts/check-page-events refuses a type
// of the page's in its place). Every event the native side sends is declared; a name that is not
// is refused here.
export function listen<K extends EventName>(event: K, handler: (payload: PayloadOf<K>) => void): Unlisten;
export function listen(event: string, handler: (payload: unknown) => void): Unlisten {
  const bridge = window.__KESTRUNE__;
  if (!bridge) return () => {};
  return bridge.listen(event, (message) => handler(message.payload));
}

// What the native side has the page tell the user at start; none outside the shell.
export function startNotices(): readonly string[] {
  const notices = window.__KESTRUNE__?.notices;
  return Array.isArray(notices) ? notices.filter((text): text is string => typeof text === 'string') : [];
}

export function openChannel<T>(onMessage: (message: T) => void): Channel {
  const bridge = window.__KESTRUNE__;
  if (!bridge) throw new Error('Kestrune is not running: no native bridge');
  return bridge.channel((message) => onMessage(message as T));
}
