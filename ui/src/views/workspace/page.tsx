import type { RouteInfo } from '../../routes';
import { ArenasPanel } from './arenas';

// The workspace: worktree arenas (project folders and the task board come with their own parts).
export function WorkspaceView({ info }: { info: RouteInfo }) {
  return (
    <section class="view settings workspace-view">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <ArenasPanel />
    </section>
  );
}
