// One page in the headless browser: whether a browser is installed, an address read for its title
// and text, or captured into the gallery.

import { useCallback } from 'preact/hooks';

import type { FetchedPage } from '../../generated/commands';
import { ErrorText } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { useLoaded } from '../../controls/use_loaded';
import { makeSessionStore } from '../../stores/chat_session';
import { browserCommands } from './commands';

// What outlives the page: the address and what was read or captured from it.
export const pageSession = makeSessionStore(() => ({
  url: 'https://',
  page: null as FetchedPage | null,
  captured: null as string | null,
}));

export function PagePanel() {
  const available = useLoaded(useCallback(() => browserCommands.available(), []));
  const [url, setUrl] = pageSession.use('url');
  const [page, setPage] = pageSession.use('page');
  const [captured, setCaptured] = pageSession.use('captured');
  const action = useAction();

  const address = url.trim();
  const read = () =>
    action.run(async () => {
      setPage(null);
      setPage(await browserCommands.fetchPage(address));
    });
  const capture = () =>
    action.run(async () => {
      setCaptured(null);
      setCaptured(await browserCommands.capture(address));
    });

  return (
    <fieldset class="panel" data-panel="browser-page">
      <legend>Page</legend>
      <p data-browser-available class={available.value === false ? 'error' : 'muted'}>
        {available.value === null
          ? 'Looking for a browser…'
          : available.value
            ? 'A Chrome or Chromium browser is installed.'
            : 'No Chrome or Chromium browser was found. Install one to read and capture pages.'}
      </p>
      <TextField id="page-url" label="Address" value={url} onInput={setUrl} />
      <div class="row">
        <button type="button" onClick={read} disabled={action.busy || !address || available.value === false}>
          Read page
        </button>
        <button type="button" onClick={capture} disabled={action.busy || !address || available.value === false}>
          Capture to gallery
        </button>
      </div>
      <ErrorText text={action.error} />
      {captured && (
        <p data-page-captured>
          {'Screenshot saved to the gallery. '}
          <a href="#/gallery" data-gallery-id={captured}>Open it in the gallery</a>
        </p>
      )}
      {page && (
        <article data-page-result>
          <h2 data-page-title>{page.title || '(untitled)'}</h2>
          <pre data-page-text class="page-text">{page.text}</pre>
        </article>
      )}
    </fieldset>
  );
}
