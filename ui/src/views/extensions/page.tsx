import type { RouteInfo } from '../../routes';
import { ExtensionsPanel } from './panel';

// The built-in extensions and the user's own, with their widgets and a manifest editor.
export function ExtensionsView({ info }: { info: RouteInfo }) {
  return (
    <section class="view settings">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <ExtensionsPanel />
    </section>
  );
}
