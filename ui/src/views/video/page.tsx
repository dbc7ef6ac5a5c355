// The Video page: video generation, editing a video with an instruction and the timeline editor,
// and an Audio tab for music, speech and transcription (the menu has no Audio destination of its
// own).

import { useState } from 'preact/hooks';

import type { RouteInfo } from '../../routes';
import { AudioPanel } from './audio_panel';
import { VideoEditor } from './video_editor';
import { VideoEditPanel } from './video_edit_panel';
import { VideoPanel } from './video_panel';

export function VideoView({ info }: { info: RouteInfo }) {
  const [tab, setTab] = useState<'video' | 'audio'>('video');
  return (
    <section class="view settings video">
      <h1>{info.title}</h1>
      <p class="holds">{info.holds}</p>
      <div class="tabs" role="tablist">
        <button type="button" role="tab" aria-selected={tab === 'video'} data-tab="video" onClick={() => setTab('video')}>
          Video
        </button>
        <button type="button" role="tab" aria-selected={tab === 'audio'} data-tab="audio" onClick={() => setTab('audio')}>
          Audio
        </button>
      </div>
      {tab === 'video' ? (
        <>
          <VideoPanel />
          <VideoEditPanel />
          <VideoEditor />
        </>
      ) : (
        <AudioPanel />
      )}
    </section>
  );
}
