// A link to an outside page: opened in the desktop's browser, never inside the app's window.
// Only http and https addresses become links; anything else is shown as plain text.

import type { ComponentChildren } from 'preact';

import { invokePlugin } from '../bridge';

export function isWebAddress(url: string): boolean {
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'http:' || parsed.protocol === 'https:';
  } catch {
    return false;
  }
}

export function openInBrowser(url: string): Promise<unknown> {
  return invokePlugin('plugin:opener|open_url', { url });
}

export function ExternalLink(props: { url: string; children?: ComponentChildren }) {
  const label = props.children ?? props.url;
  if (!isWebAddress(props.url)) return <span class="link-text">{label}</span>;
  return (
    <a
      href={props.url}
      rel="noreferrer noopener"
      onClick={(event) => {
        event.preventDefault();
        openInBrowser(props.url).catch((error) => console.warn('Could not open the link:', error));
      }}
    >
      {label}
    </a>
  );
}
