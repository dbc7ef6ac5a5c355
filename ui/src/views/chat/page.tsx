import type { RouteInfo } from '../../routes';
import { PageSource } from './page_source';
import { ChatPanel } from './panel';

// Conversations with the providers' models, with the chat's tools.
export function ChatView({ info }: { info: RouteInfo }) {
  return (
    <section class="view settings">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <ChatPanel />
      <PageSource />
    </section>
  );
}
