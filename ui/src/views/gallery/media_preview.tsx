// One piece of media shown from its base64 bytes: a picture, a video player or an audio player.

export function MediaPreview(props: { mediaType: string; format: string; src: string; label: string }) {
  if (props.mediaType === 'video') return <video class="media-preview" controls src={props.src} aria-label={props.label} />;
  if (props.mediaType === 'audio') return <audio class="media-preview" controls src={props.src} aria-label={props.label} />;
  return <img class="media-preview" src={props.src} alt={props.label} />;
}
