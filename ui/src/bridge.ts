// The native side as the page sees it: the object the window shell injects before any page
// script runs. Outside the shell (a plain browser) it is absent and calls fail politely.

export type Unlisten = () => void;

export interface KestruneBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Unlisten;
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
  return bridge.listen(event, (payload) => handler(payload as T));
}

// A one-way stream from one native call back to the page. The native side answers on the
// event "__channel__:<id>" for the id passed in the call's arguments.
export interface Channel<T> {
  id: number;
  close: Unlisten;
  onMessage?: (message: T) => void;
}

export function openChannel<T>(onMessage: (message: T) => void): Channel<T> {
  const id = crypto.getRandomValues(new Uint32Array(1))[0];
  const close = listen<T>(`__channel__:${id}`, onMessage);
  return { id, close };
}
