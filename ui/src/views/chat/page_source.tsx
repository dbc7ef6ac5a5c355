// A web page's raw HTML fetched by the native side, outside the webview's cross-origin limits:
// where the address led, its status and the page as sent.

import { useState } from 'preact/hooks';

import { ErrorText } from '../../controls/error_text';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import type { DownloadedPage } from '../../generated/commands';
import { chatCommands } from './commands';

export function PageSource() {
  const [url, setUrl] = useState('');
  const [page, setPage] = useState<DownloadedPage | null>(null);
  const action = useAction();
  const download = () =>
    action.run(async () => {
      setPage(null);
      setPage(await chatCommands.downloadPage(url.trim()));
    });
  return (
    <fieldset class="panel form" data-panel="page-source">
      <legend>Web page source</legend>
      <TextField id="page-source-url" label="Address" value={url} placeholder="https://example.com/" onInput={setUrl} />
      <div class="actions">
        <button type="button" disabled={action.busy || !url.trim()} onClick={download}>
          Download page
        </button>
      </div>
      <ErrorText text={action.error} />
      {page && (
        <div data-page-source>
          <p class="muted">
            <span data-field="url">{page.url}</span> · status <span data-field="status">{page.status}</span>
          </p>
          <textarea id="page-source-html" rows={10} readOnly value={page.html} />
        </div>
      )}
    </fieldset>
  );
}
