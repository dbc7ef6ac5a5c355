export function Badge({ on, children }: { on: boolean; children: string }) {
  return <span class={on ? 'badge on' : 'badge'}>{children}</span>;
}
