// One generated image, video or audio clip, shown inline with its place in the chat media store.
// Once stored, the page keeps only its id and format and reads the data back from the store.

import { useEffect, useState } from 'preact/hooks';

import { errorText } from '../../bridge';
import { chatCommands, type MediaEvent } from './commands';

export interface ShownMedia {
  event: MediaEvent;
  savedId?: string;
  // The format it was stored under, which names its file in the store.
  savedFormat?: string;
  saveError?: string;
}

export function MediaItem({ item }: { item: ShownMedia }) {
  const { event } = item;
  const [loaded, setLoaded] = useState<{ data?: string; error?: string }>({});
  const stored = !event.base64Data && item.savedId !== undefined;
  useEffect(() => {
    if (!stored || item.savedId === undefined) return;
    let live = true;
    chatCommands.loadMedia(item.savedId, item.savedFormat ?? event.format ?? 'bin').then(
      (data) => live && setLoaded({ data }),
      (failure: unknown) => live && setLoaded({ error: errorText(failure) }),
    );
    return () => {
      live = false;
    };
  }, [stored, item.savedId, item.savedFormat, event.format]);
  const label = event.revisedPrompt ?? event.prompt ?? 'generated';
  const data = event.base64Data ?? loaded.data;
  let body;
  if (data) {
    const kind = event.mediaType === 'video' ? 'video' : event.mediaType === 'audio' ? 'audio' : 'image';
    const format = kind === 'audio' && event.format === 'mp3' ? 'mpeg' : event.format ?? 'png';
    const src = `data:${kind}/${format};base64,${data}`;
    body =
      kind === 'video' ? <video controls src={src} style="max-width:320px" /> :
      kind === 'audio' ? <audio controls src={src} /> :
      <img alt={label} src={src} style="max-width:320px" />;
  } else if (event.url) {
    body = <a href={event.url}>{event.prompt ?? event.url}</a>;
  } else if (stored) {
    body = <span class="muted">{loaded.error ? '' : 'Loading from the chat media store…'}</span>;
  } else {
    return null;
  }
  return (
    <figure data-chat-media-item>
      {body}
      <figcaption class="muted">
        {label}
        {event.model ? ` · ${event.model}` : ''}
        {item.savedId ? ' · saved' : ''}
        {item.saveError ? ` · not saved: ${item.saveError}` : ''}
        {loaded.error ? ` · not loaded: ${loaded.error}` : ''}
      </figcaption>
    </figure>
  );
}
