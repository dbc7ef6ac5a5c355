// The Editor page: the user's files, and the component library beside them.

import type { RouteInfo } from '../../routes';
import { ComponentsPanel } from './components';
import { FilesPanel } from './files';

export function EditorView({ info }: { info: RouteInfo }) {
  return (
    <section class="view settings">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <FilesPanel />
      <ComponentsPanel />
    </section>
  );
}
