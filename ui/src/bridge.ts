// The native side as the page sees it: the object the window shell injects before any page
// script runs. Outside the shell (a plain browser) it is absent and calls fail politely.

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
}

declare global {
  interface Window {
    __KESTRUNE__?: KestruneBridge;
  }
}

export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = window.__KESTRUNE__;
  if (!bridge) return Promise.reject(new Error('Kestrune is not running: no native bridge'));
  return bridge.invoke(cmd, args) as Promise<T>;
}

export function listen<T>(event: string, handler: (payload: T) => void): Unlisten {
  const bridge = window.__KESTRUNE__;
  if (!bridge) return () => {};
  return bridge.listen(event, (message) => handler(message.payload as T));
}

export function openChannel<T>(onMessage: (message: T) => void): Channel {
  const bridge = window.__KESTRUNE__;
  if (!bridge) throw new Error('Kestrune is not running: no native bridge');
  return bridge.channel((message) => onMessage(message as T));
}
