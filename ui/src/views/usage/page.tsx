import type { RouteInfo } from '../../routes';
import { UsagePanel } from './panel';
import { UsageRecords } from './records';

// What metered calls cost, per provider and model, kept current as calls are recorded.
export function UsageView({ info }: { info: RouteInfo }) {
  return (
    <section class="view settings">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <UsagePanel />
      <UsageRecords />
    </section>
  );
}
