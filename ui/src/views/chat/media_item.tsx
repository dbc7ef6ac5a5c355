// One generated image, video or audio clip, shown inline with its place in the chat media store.

import type { MediaEvent } from './commands';

export interface ShownMedia {
  event: MediaEvent;
  savedId?: string;
  saveError?: string;
}

export function MediaItem({ item }: { item: ShownMedia }) {
  const { event } = item;
  const label = event.revisedPrompt ?? event.prompt ?? 'generated';
  let body;
  if (event.base64Data) {
    const kind = event.mediaType === 'video' ? 'video' : event.mediaType === 'audio' ? 'audio' : 'image';
    const format = kind === 'audio' && event.format === 'mp3' ? 'mpeg' : event.format ?? 'png';
    const src = `data:${kind}/${format};base64,${event.base64Data}`;
    body =
      kind === 'video' ? <video controls src={src} style="max-width:320px" /> :
      kind === 'audio' ? <audio controls src={src} /> :
      <img alt={label} src={src} style="max-width:320px" />;
  } else if (event.url) {
    body = <a href={event.url}>{event.prompt ?? event.url}</a>;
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
      </figcaption>
    </figure>
  );
}
