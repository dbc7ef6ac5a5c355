import type { RouteInfo } from '../../routes';
import { ArenasPanel } from './arenas';
import { TaskBoardPanel } from './task_board';
import { TaskQueuePanel } from './task_queue';

// The workspace: worktree arenas, the task queue of coding-agent runs and a sandbox's task board.
export function WorkspaceView({ info }: { info: RouteInfo }) {
  return (
    <section class="view settings workspace-view">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <ArenasPanel />
      <TaskQueuePanel />
      <TaskBoardPanel />
    </section>
  );
}
