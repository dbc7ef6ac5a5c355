// The Video page: the timeline editor. Video generation forms arrive with their own part.

import type { RouteInfo } from '../../routes';
import { VideoEditor } from './video_editor';

export function VideoView({ info }: { info: RouteInfo }) {
  return (
    <section class="view video">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <VideoEditor />
    </section>
  );
}
