// Token counts of a text, a file or a batch under one tokenizer, the text under every loaded
// tokenizer side by side, and the loaded tokenizers with their vocabulary sizes.

import { useEffect, useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { TextBlock } from '../../controls/text_block';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { counted } from '../../controls/plural';
import {
  type AllModelsTokenCount,
  modelToolCommands,
  type TokenBatchCount,
  type TokenCount,
  type TokenizerInfo,
} from './commands';

function CountLine({ count }: { count: TokenCount }) {
  return (
    <span class="token-count">
      {counted(count.tokens, 'token')} · {counted(count.chars, 'character')} · {counted(count.bytes, 'byte')} ({count.model})
    </span>
  );
}

export function TokenCounts() {
  // Nothing until the list has answered, so the buttons never flash enabled.
  const [tokenizers, setTokenizers] = useState<TokenizerInfo[] | null>(null);
  const [model, setModel] = useState('');
  const [text, setText] = useState('');
  const [path, setPath] = useState('');
  const [single, setSingle] = useState<TokenCount | null>(null);
  const [batch, setBatch] = useState<TokenBatchCount | null>(null);
  const [everywhere, setEverywhere] = useState<AllModelsTokenCount | null>(null);
  const action = useAction();

  useEffect(() => {
    void action.run(async () => setTokenizers(await modelToolCommands.tokenizers()));
  }, [action.run]);

  const none = tokenizers !== null && tokenizers.length === 0;
  const blocked = action.busy || tokenizers === null || none;
  const show = (result: { single?: TokenCount; batch?: TokenBatchCount; everywhere?: AllModelsTokenCount }) => {
    setSingle(result.single ?? null);
    setBatch(result.batch ?? null);
    setEverywhere(result.everywhere ?? null);
  };
  const countText = () => action.run(async () => show({ single: await modelToolCommands.countText(text, model) }));
  const countFile = () => action.run(async () => show({ single: await modelToolCommands.countFile(path, model) }));
  // One text per line.
  const countLines = () =>
    action.run(async () => show({ batch: await modelToolCommands.countBatch(text.split('\n'), model) }));
  const countEverywhere = () =>
    action.run(async () => show({ everywhere: await modelToolCommands.countEverywhere(text) }));

  return (
    <fieldset class="panel form" data-panel="token-counts">
      <legend>Token counts</legend>
      <div class="field-row">
        <label for="token-model">Tokenizer</label>
        <select id="token-model" value={model} onChange={(event) => setModel((event.target as HTMLSelectElement).value)}>
          <option value="">Default (gpt4o)</option>
          {(tokenizers ?? []).map((info) => (
            <option key={info.id} value={info.id}>
              {info.id}
            </option>
          ))}
        </select>
      </div>
      <TextBlock id="token-text" label="Text" value={text} onInput={setText} />
      <TextField id="token-path" label="File" value={path} placeholder="~/notes.md" onInput={setPath} />
      <div class="actions">
        <button type="button" disabled={blocked} onClick={countText}>
          Count text
        </button>
        <button type="button" disabled={blocked} onClick={countLines}>
          Count each line
        </button>
        <button type="button" disabled={blocked} onClick={countEverywhere}>
          Every tokenizer
        </button>
        <button type="button" disabled={blocked || !path.trim()} onClick={countFile}>
          Count file
        </button>
      </div>
      {none && (
        <p class="muted" data-tokenizers-missing>
          No tokenizer files are loaded, so nothing can be counted yet. Put a tokenizer.json in
          ~/.kestrune/models/tokenizers/&lt;id&gt;/ (for example gpt4o or claude) and open this page again.
        </p>
      )}
      <ErrorText text={action.error} />
      {single && (
        <p data-result="single">
          <CountLine count={single} />
        </p>
      )}
      {batch && (
        <ol data-result="batch">
          {batch.items.map((item, index) => (
            <li key={index}>
              <CountLine count={item} />
            </li>
          ))}
          <li class="total">
            Total: <CountLine count={batch.total} />
          </li>
        </ol>
      )}
      {everywhere && (
        <table data-result="everywhere">
          <caption>
            “{everywhere.text_preview}” · {counted(everywhere.chars, 'character')} · {counted(everywhere.bytes, 'byte')}
          </caption>
          <tbody>
            {Object.entries(everywhere.counts)
              .sort(([a], [b]) => a.localeCompare(b))
              .map(([id, tokens]) => (
                <tr key={id}>
                  <th scope="row">{id}</th>
                  <td>{tokens}</td>
                </tr>
              ))}
          </tbody>
        </table>
      )}
      <table data-list="tokenizers">
        <caption>Loaded tokenizers</caption>
        <tbody>
          {!tokenizers || tokenizers.length === 0 ? (
            <tr>
              <td>None loaded: put tokenizer.json files in ~/.kestrune/models/tokenizers/&lt;id&gt;/.</td>
            </tr>
          ) : (
            tokenizers.map((info) => (
              <tr key={info.id}>
                <th scope="row">{info.id}</th>
                <td>{info.aliases.join(', ')}</td>
                <td>{counted(info.vocab_size, 'token')}</td>
              </tr>
            ))
          )}
        </tbody>
      </table>
    </fieldset>
  );
}
