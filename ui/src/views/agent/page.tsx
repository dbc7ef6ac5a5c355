import type { RouteInfo } from '../../routes';
import { ArtifactsPanel } from './artifacts_panel';
import { AgentPanel } from './panel';

// Agent runs on a project folder, with the run's live transcript.
export function AgentView({ info }: { info: RouteInfo }) {
  return (
    <section class="view settings">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <AgentPanel />
      <ArtifactsPanel />
    </section>
  );
}
