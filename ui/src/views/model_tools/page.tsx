import type { RouteInfo } from '../../routes';
import { Embeddings } from './embeddings';
import { FillInMiddle } from './fill_in_middle';
import { ModelCatalogue } from './model_catalogue';
import { RelatedWords } from './related_words';
import { RouteAdvice } from './route_advice';
import { StructuredOutput } from './structured_output';
import { TokenCounts } from './token_counts';

// Utilities around the models themselves, used before or beside a conversation.
export function ModelToolsView({ info }: { info: RouteInfo }) {
  return (
    <section class="view settings">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <TokenCounts />
      <StructuredOutput />
      <FillInMiddle />
      <Embeddings />
      <RelatedWords />
      <RouteAdvice />
      <ModelCatalogue />
    </section>
  );
}
