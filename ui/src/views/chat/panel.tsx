// One conversation: provider, model and tool choices, the messages with their tool activity,
// media, citations, tokens and cost, and Stop. The native side keeps nothing: the history goes
// with every message.

import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import { errorText, listen } from '../../bridge';
import { CheckField } from '../../controls/check_field';
import { ErrorHint, ErrorText, shownError } from '../../controls/error_text';
import { ExternalLink } from '../../controls/external_link';
import { Markdown } from '../../controls/markdown';
import { TextField } from '../../controls/text_field';
import { useAction } from '../../controls/use_action';
import { count, dollars } from '../../controls/numbers';
import type { GenerateTextResponse, ModelInfo } from '../../generated/commands';
import { CHAT_TOOLS, PROVIDERS, type ToolEvent, chatCommands, citationLink, keyProvider, providerChatModels } from './commands';
import { MediaItem, type ShownMedia } from './media_item';
import { makeSessionStore } from '../../stores/chat_session';

interface Message {
  role: 'user' | 'assistant';
  content: string;
  // A message of the user's that got no answer: the call failed (with its error text) or the
  // user stopped it. Such turns are not sent again as history. `provider` is the one it was sent to.
  unanswered?: { stopped: boolean; error: string; provider?: string };
  reply?: GenerateTextResponse;
  tools?: ToolEvent[];
  images?: { base64Data: string; format: string }[];
}

function readImage(file: File): Promise<{ base64Data: string; format: string }> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const text = String(reader.result);
      resolve({ base64Data: text.slice(text.indexOf(',') + 1), format: file.type.replace('image/', '') || 'png' });
    };
    reader.onerror = () => reject(new Error(`Could not read ${file.name}`));
    reader.readAsDataURL(file);
  });
}

// What outlives the page: the conversation, its media and choices, and the message in flight.
export const chatSession = makeSessionStore(() => ({
  provider: 'xai',
  model: '',
  messages: [] as Message[],
  media: [] as ShownMedia[],
  pending: false,
}));

// The provider a failed turn went to, which its key text may name otherwise.
function unansweredContext(unanswered: { provider?: string }) {
  return { provider: keyProvider(unanswered.provider ?? '') };
}

export function ChatPanel() {
  const [provider, setProvider] = chatSession.use('provider');
  const [model, setModel] = chatSession.use('model');
  const [models, setModels] = useState<ModelInfo[]>([]);
  const [tools, setTools] = useState<string[]>([]);
  const [imageModel, setImageModel] = useState('');
  const [videoModel, setVideoModel] = useState('');
  const [corpora, setCorpora] = useState('');
  const [images, setImages] = useState<{ base64Data: string; format: string }[]>([]);
  const [prompt, setPrompt] = useState('');
  const [messages, setMessages] = chatSession.use('messages');
  const [pending, setPending] = chatSession.use('pending');
  const [activity, setActivity] = useState<ToolEvent[]>([]);
  const [media, setMedia] = chatSession.use('media');
  const [aspectRatio, setAspectRatio] = useState('');
  const [videoSeconds, setVideoSeconds] = useState('');
  const idea = useAction();
  const [warning, setWarning] = useState<string | null>(null);
  const action = useAction();
  // Whether the user pressed Stop on the message in flight.
  const stopping = useRef(false);
  // The tool calls of the message in flight, kept with its answer.
  const turnTools = useRef<ToolEvent[]>([]);
  const updateActivity = (change: (list: ToolEvent[]) => ToolEvent[]) => {
    turnTools.current = change(turnTools.current);
    setActivity(turnTools.current);
  };

  // Asked before the first paint, not after it: on the start page this is the window's first call.
  useLayoutEffect(() => {
    chatCommands.models().then(setModels, () => setModels([]));
  }, []);
  useEffect(() => listen('chat-tool-call', (event) => updateActivity((list) => [...list, event])), []);
  useEffect(
    () =>
      listen('chat-tool-result', (event) =>
        updateActivity((list) => list.map((item) => (item.toolCallId === event.toolCallId && item.name === event.name && !item.result ? event : item))),
      ),
    [],
  );
  // Each generated item is shown at once and kept in the chat media store.
  useEffect(
    () =>
      listen('chat-media-generated', (event) => {
        const shown: ShownMedia = { event };
        setMedia((list) => [...list, shown]);
        if (!event.base64Data) return;
        const format = event.format ?? 'bin';
        chatCommands.saveMedia(event.base64Data, format).then(
          // Stored: the data is read back from the store by id instead of being held here.
          (id) =>
            setMedia((list) =>
              list.map((item) =>
                item === shown && id
                  ? { ...item, savedId: id, savedFormat: format, event: { ...item.event, base64Data: undefined } }
                  : item,
              ),
            ),
          (error) => setMedia((list) => list.map((item) => (item === shown ? { ...item, saveError: String(error) } : item))),
        );
      }),
    [],
  );
  useEffect(() => listen('chat-fetch-injection-warning', (event) => setWarning(event.url)), []);
  useEffect(
    () =>
      listen('menu-action', (name) => {
        if (name !== 'new-chat') return;
        setMessages([]);
        updateActivity(() => []);
        setMedia([]);
        setWarning(null);
        setPrompt('');
        setImages([]);
      }),
    [],
  );

  const providerModels = providerChatModels(models, provider);
  // "Default" sends the provider's default model by name.
  const chosenModel = model || providerModels.find((entry) => entry.isDefault)?.id || '';
  const toggle = (tool: string, on: boolean) =>
    setTools((list) => (on ? [...list, tool] : list.filter((name) => name !== tool)));

  const send = () =>
    action.run(async () => {
      const text = prompt.trim();
      if (!text) throw new Error('Write a message first.');
      const history = messages.filter((message) => !message.unanswered).map(({ role, content }) => ({ role, content }));
      const previous = [...messages].reverse().find((message) => message.reply?.responseId)?.reply?.responseId;
      const corpusIds = corpora.split(',').map((id) => id.trim()).filter(Boolean);
      const sent: Message = { role: 'user', content: text, images };
      setMessages((list) => [...list, sent]);
      setPrompt('');
      updateActivity(() => []);
      setWarning(null);
      setPending(true);
      stopping.current = false;
      const reply = await chatCommands.send({
        prompt: text,
        provider,
        ...(chosenModel ? { model: chosenModel } : {}),
        history,
        tools,
        images,
        ...(imageModel ? { imageModel } : {}),
        ...(videoModel ? { videoModel } : {}),
        ...(aspectRatio.trim() ? { imageSettings: { aspectRatio: aspectRatio.trim() } } : {}),
        ...(videoSeconds.trim() ? { videoSettings: { duration: Number(videoSeconds) } } : {}),
        ...(corpusIds.length ? { linkedRagCorpusIds: corpusIds } : {}),
        ...(provider === 'xai' && previous ? { previousResponseId: previous } : {}),
      }).catch((failure: unknown) => {
        // The turn is marked where it stands in the conversation, not left looking unanswered.
        const unanswered = { stopped: stopping.current, error: errorText(failure), provider };
        setMessages((list) => list.map((message) => (message === sent ? { ...message, unanswered } : message)));
        return null;
      });
      if (!reply) return;
      setImages([]);
      const used = turnTools.current;
      setMessages((list) => [...list, { role: 'assistant', content: reply.content, reply, tools: used }]);
      updateActivity(() => []);
    }).finally(() => setPending(false));
  const stop = () => {
    stopping.current = true;
    return chatCommands.stop().catch(() => undefined);
  };
  const suggest = () =>
    idea.run(async () => {
      setPrompt(await chatCommands.promptIdea(prompt));
    });

  return (
    <fieldset class="panel" data-panel="chat">
      <legend>Conversation</legend>
      <div class="row">
        <label for="chat-provider">Provider</label>
        <select id="chat-provider" value={provider} onChange={(event) => { setProvider((event.target as HTMLSelectElement).value); setModel(''); }}>
          {PROVIDERS.map((entry) => (
            <option key={entry.id} value={entry.id}>{entry.label}</option>
          ))}
        </select>
        <label for="chat-model">Model</label>
        <select id="chat-model" value={model} onChange={(event) => setModel((event.target as HTMLSelectElement).value)}>
          <option value="">Default</option>
          {providerModels.map((entry) => (
            <option key={entry.id} value={entry.id}>{entry.id}</option>
          ))}
        </select>
      </div>
      <div class="row" data-chat-tools>
        {CHAT_TOOLS.map((tool) => (
          <CheckField key={tool.id} id={`chat-tool-${tool.id}`} label={tool.label} checked={tools.includes(tool.id)} onChange={(on) => toggle(tool.id, on)} />
        ))}
      </div>
      <details>
        <summary>Media and knowledge</summary>
        <TextField id="chat-image-model" label="Image model" value={imageModel} onInput={setImageModel} />
        <TextField id="chat-image-aspect" label="Image aspect ratio (e.g. 16:9)" value={aspectRatio} onInput={setAspectRatio} />
        <TextField id="chat-video-model" label="Video model" value={videoModel} onInput={setVideoModel} />
        <TextField id="chat-video-seconds" label="Video length in seconds" value={videoSeconds} onInput={(text) => setVideoSeconds(text.replace(/[^0-9]/g, ''))} />
        <TextField id="chat-corpora" label="Linked corpora (comma separated)" value={corpora} onInput={setCorpora} />
      </details>

      <ul class="chat-messages" data-chat-messages>
        {messages.map((message, index) => (
          <li key={index} data-role={message.role} data-chat-turn={message.unanswered ? (message.unanswered.stopped ? 'stopped' : 'failed') : undefined}>
            <strong>{message.role === 'user' ? 'You' : message.reply?.modelUsed || 'Assistant'}</strong>
            {message.images?.map((image, at) => (
              <img key={at} alt="attached" src={`data:image/${image.format};base64,${image.base64Data}`} style="max-width:160px" />
            ))}
            {message.tools && message.tools.length > 0 && (
              <ul class="muted" data-chat-tool-log>
                {message.tools.map((tool, at) => <li key={at}>{tool.name}: {tool.result ? 'done' : 'running'}</li>)}
              </ul>
            )}
            {message.role === 'assistant' ? (
              <Markdown text={message.content} />
            ) : (
              <p class="chat-own-text">{message.content}</p>
            )}
            {message.unanswered && (
              <p class={message.unanswered.stopped ? 'muted' : 'error'} data-chat-unanswered>
                {message.unanswered.stopped ? 'Stopped: no answer.' : `No answer: ${shownError(message.unanswered.error, unansweredContext(message.unanswered)).text}`}
              </p>
            )}
            {message.unanswered && !message.unanswered.stopped && (
              <ErrorHint text={message.unanswered.error} context={unansweredContext(message.unanswered)} />
            )}
            {message.reply?.citations && message.reply.citations.length > 0 && (
              <ul data-chat-citations>
                {message.reply.citations.map((citation) => {
                  const link = citationLink(citation);
                  return <li key={citation}><ExternalLink url={link.url}>{link.title}</ExternalLink></li>;
                })}
              </ul>
            )}
            {message.reply && (
              <p class="muted" data-chat-usage>
                ↑{count(message.reply.inputTokens)} ↓{count(message.reply.outputTokens)} tokens
                {message.reply.mediaCost > 0 ? ` · media ${dollars(message.reply.mediaCost)}` : ''}
              </p>
            )}
          </li>
        ))}
      </ul>
      {pending && (
        <p class="muted" role="status" data-chat-pending>
          The answer is on its way…
        </p>
      )}
      {activity.length > 0 && (
        <ul data-chat-activity>
          {activity.map((tool, index) => (
            <li key={index}>{tool.name} — {tool.status === 'done' ? 'done' : 'running…'}</li>
          ))}
        </ul>
      )}
      {media.length > 0 && (
        <div data-chat-media>
          {media.map((item, index) => <MediaItem key={index} item={item} />)}
        </div>
      )}
      {warning && (
        <p class="error" data-chat-injection>
          The page {warning} holds text that tries to instruct the model; those lines were marked before the model read them.
        </p>
      )}
      <div class="field-row">
        <label for="chat-prompt">Message</label>
        <textarea id="chat-prompt" rows={3} value={prompt} onInput={(event) => setPrompt((event.target as HTMLTextAreaElement).value)} />
      </div>
      <div class="row">
        <input
          id="chat-images"
          type="file"
          accept="image/*"
          multiple
          onChange={async (event) => {
            const files = Array.from((event.target as HTMLInputElement).files ?? []);
            setImages(await Promise.all(files.map(readImage)));
          }}
        />
        <button onClick={suggest} disabled={idea.busy} title="Improve the message, or suggest an image prompt when it is empty">
          {prompt.trim() ? 'Improve prompt' : 'Prompt idea'}
        </button>
        <button onClick={send} disabled={action.busy || pending}>Send</button>
        <button onClick={stop} disabled={!action.busy && !pending}>Stop</button>
      </div>
      <ErrorText text={action.error} />
      <ErrorText text={idea.error} />
    </fieldset>
  );
}
