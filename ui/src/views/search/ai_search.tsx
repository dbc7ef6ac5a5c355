// A web-grounded answer with the URLs it cites; a follow-up continues from the last answer.

import { ErrorText } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { makeSessionStore } from '../../stores/chat_session';
import { modelToolCommands, type AiSearchResponse } from '../model_tools/commands';
import { Markdown } from '../../controls/markdown';

export const SEARCH_MODES: readonly { value: string; label: string }[] = [
  { value: 'web', label: 'Web' },
  { value: 'x', label: 'X posts' },
  { value: 'both', label: 'Web and X' },
];

// Comma- or space-separated entries; none gives null (no filter).
export function listOrNull(text: string): string[] | null {
  const entries = text.split(/[\s,]+/).filter((entry) => entry.length > 0);
  return entries.length > 0 ? entries : null;
}

// What outlives the page: the question, its filters and the answer shown.
export const aiSearchSession = makeSessionStore(() => ({
  query: '',
  mode: 'web',
  model: '',
  domains: '',
  handles: '',
  answer: null as AiSearchResponse | null,
}));

export function AiSearchPanel() {
  const [query, setQuery] = aiSearchSession.use('query');
  const [mode, setMode] = aiSearchSession.use('mode');
  const [model, setModel] = aiSearchSession.use('model');
  const [domains, setDomains] = aiSearchSession.use('domains');
  const [handles, setHandles] = aiSearchSession.use('handles');
  const [answer, setAnswer] = aiSearchSession.use('answer');
  const action = useAction();
  const search = (followUp: boolean) =>
    action.run(async () => {
      const reply = await modelToolCommands.search({
        query,
        model: model.trim() || null,
        maxTokens: null,
        mode,
        allowedDomains: listOrNull(domains),
        excludedDomains: null,
        xHandles: listOrNull(handles),
        xExcludedHandles: null,
        previousResponseId: followUp && answer ? answer.responseId : null,
      });
      setAnswer(reply);
    });
  return (
    <fieldset class="panel form" data-panel="ai-search">
      <legend>AI search</legend>
      <div class="field-row">
        <label for="search-query">Question</label>
        <textarea
          id="search-query"
          rows={3}
          value={query}
          onInput={(event) => setQuery((event.target as HTMLTextAreaElement).value)}
        />
      </div>
      <div class="field-row">
        <label for="search-mode">Sources</label>
        <select id="search-mode" value={mode} onChange={(event) => setMode((event.target as HTMLSelectElement).value)}>
          {SEARCH_MODES.map((choice) => (
            <option key={choice.value} value={choice.value}>
              {choice.label}
            </option>
          ))}
        </select>
      </div>
      <TextField id="search-model" label="Model" value={model} placeholder="default" onInput={setModel} />
      <TextField id="search-domains" label="Only these domains" value={domains} placeholder="optional" onInput={setDomains} />
      <TextField id="search-handles" label="Only these X handles" value={handles} placeholder="optional" onInput={setHandles} />
      <div class="actions">
        <button type="button" disabled={action.busy || !query.trim()} onClick={() => search(false)}>
          Search
        </button>
        <button type="button" disabled={action.busy || !query.trim() || !answer} onClick={() => search(true)}>
          Follow up
        </button>
      </div>
      <ErrorText text={action.error} />
      {answer && (
        <div class="search-answer">
          <div data-field="content" class="answer-text">
            <Markdown text={answer.content} />
          </div>
          {answer.citations.length > 0 && (
            <ol data-field="citations">
              {answer.citations.map((url) => (
                <li key={url}>
                  <a href={url} target="_blank" rel="noreferrer noopener">
                    {url}
                  </a>
                </li>
              ))}
            </ol>
          )}
          <p data-field="usage">
            {answer.model} · {answer.inputTokens} in · {answer.outputTokens} out
          </p>
        </div>
      )}
    </fieldset>
  );
}
