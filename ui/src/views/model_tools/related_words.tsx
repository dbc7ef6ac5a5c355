// Words related to one word from a chat model, and their vectors from the local embedding model.

import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { modelToolCommands, type WordEmbedding } from './commands';
import { counted } from '../../controls/plural';

export function RelatedWords() {
  const [word, setWord] = useState('');
  const [count, setCount] = useState('');
  const [words, setWords] = useState<string[] | null>(null);
  const [vectors, setVectors] = useState<WordEmbedding[] | null>(null);
  const action = useAction();
  const expand = () =>
    action.run(async () => {
      setVectors(null);
      setWords(await modelToolCommands.relatedWords(word.trim(), Number(count.trim() || '0')));
    });
  const embed = () =>
    action.run(async () => {
      setVectors(await modelToolCommands.embedWords(words ?? []));
    });
  return (
    <fieldset class="panel form" data-panel="related-words">
      <legend>Related words</legend>
      <TextField id="related-word" label="Word" value={word} onInput={setWord} />
      <TextField id="related-count" label="How many" value={count} placeholder="15" onInput={setCount} />
      <div class="actions">
        <button type="button" disabled={action.busy || !word.trim()} onClick={expand}>
          Find related words
        </button>
        <button type="button" disabled={action.busy || !words || words.length === 0} onClick={embed}>
          Embed these words
        </button>
      </div>
      <ErrorText text={action.error} />
      {words && (
        <ul class="related-words">
          {words.map((related, index) => {
            const vector = vectors?.find((entry) => entry.word === related);
            return (
              <li key={index} data-field="related">
                {related}
                {vector && <span class="dimensions"> · {counted(vector.vector.length, 'dimension')}</span>}
              </li>
            );
          })}
        </ul>
      )}
    </fieldset>
  );
}
