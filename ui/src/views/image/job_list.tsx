// The background media jobs started from this page, followed through "media-job:update": each
// job shows as running until its one event arrives.

import { useEffect, useState } from 'preact/hooks';

import { listen } from '../../bridge';
import { dataUrl } from '../gallery/commands';
import { MediaPreview } from '../gallery/media_preview';
import type { MediaJob } from './commands';

export interface StartedJob {
  jobId: string;
  prompt: string;
}

export function useMediaJobs() {
  const [started, setStarted] = useState<StartedJob[]>([]);
  const [finished, setFinished] = useState<ReadonlyMap<string, MediaJob>>(new Map());
  useEffect(
    () =>
      listen('media-job:update', (job) =>
        setFinished((old) => new Map(old).set(job.jobId, job)),
      ),
    [],
  );
  const add = (job: StartedJob) => setStarted((old) => [job, ...old]);
  return { started, finished, add };
}

export function JobList(props: { started: StartedJob[]; finished: ReadonlyMap<string, MediaJob> }) {
  if (!props.started.length) return null;
  return (
    <ul class="job-list" data-job-list>
      {props.started.map(({ jobId, prompt }) => {
        const job = props.finished.get(jobId);
        const status = job ? job.status : 'running';
        return (
          <li key={jobId} data-job={jobId} data-status={status}>
            <span class="job-status">{status}</span> <span class="job-prompt">{prompt}</span>
            {job?.error && <p class="error">{job.error}</p>}
            {job?.galleryIds && <p class="hint">Saved to the gallery: {job.galleryIds.length}</p>}
            {(job?.images ?? []).map((image) => (
              <MediaPreview key={image.index} mediaType="image" format={image.format}
                src={dataUrl('image', image.format, image.base64Data)} label={prompt} />
            ))}
            {(job?.videos ?? []).map((video) => (
              <MediaPreview key={video.index} mediaType="video" format={video.format}
                src={dataUrl('video', video.format, video.base64Data)} label={prompt} />
            ))}
          </li>
        );
      })}
    </ul>
  );
}
