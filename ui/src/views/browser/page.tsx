import type { RouteInfo } from '../../routes';
import { PagePanel } from './page_panel';
import { BrowserPanel } from './panel';

// The headless browser: a page read or captured, and a computer-use model driving a page on a task.
export function BrowserView({ info }: { info: RouteInfo }) {
  return (
    <section class="view settings">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <PagePanel />
      <BrowserPanel />
    </section>
  );
}
