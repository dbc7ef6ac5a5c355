import type { RouteInfo } from '../../routes';
import { McpPanel } from './panel';

// Local MCP servers started by hand, their tools, and a remote server's health.
export function McpView({ info }: { info: RouteInfo }) {
  return (
    <section class="view settings">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <McpPanel />
    </section>
  );
}
