import type { RouteInfo } from '../../routes';
import { BrowserPanel } from './panel';

// A computer-use model driving a headless browser page on a task.
export function BrowserView({ info }: { info: RouteInfo }) {
  return (
    <section class="view settings">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <BrowserPanel />
    </section>
  );
}
