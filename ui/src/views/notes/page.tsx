import type { RouteInfo } from '../../routes';
import { NotesPanel } from './panel';

// Joplin notes through its Web Clipper service: whether it answers, the notebooks, search and save.
export function NotesView({ info }: { info: RouteInfo }) {
  return (
    <section class="view settings">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <NotesPanel />
    </section>
  );
}
