// The Editor page: the code editor arrives with its own part; the component library sits beside
// it already.

import type { RouteInfo } from '../../routes';
import { ComponentsPanel } from './components';

export function EditorView({ info }: { info: RouteInfo }) {
  return (
    <section class="view settings">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <p class="pending">Not built yet: the code editor arrives with its part of Kestrune.</p>
      <ComponentsPanel />
    </section>
  );
}
