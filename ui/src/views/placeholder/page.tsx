import type { RouteInfo } from '../../routes';

// A view whose part of the program is not built yet says so, and what it will hold.
export function Placeholder({ info }: { info: RouteInfo }) {
  return (
    <section class="view">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <p class="pending">Not built yet: this view arrives with its part of Kestrune.</p>
    </section>
  );
}
