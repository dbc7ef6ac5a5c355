import type { RouteInfo } from '../../routes';
import { AiSearchPanel } from './ai_search';

// Searching the web through a model; the research tools join this page later.
export function SearchView({ info }: { info: RouteInfo }) {
  return (
    <section class="view settings">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <AiSearchPanel />
    </section>
  );
}
