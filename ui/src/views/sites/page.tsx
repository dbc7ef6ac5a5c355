import type { RouteInfo } from '../../routes';
import { SitesPanel } from './panel';

// Static sites on Cloudflare Pages: the credentials, projects, deploys and a scaffold to start from.
export function SitesView({ info }: { info: RouteInfo }) {
  return (
    <section class="view settings">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <SitesPanel />
    </section>
  );
}
