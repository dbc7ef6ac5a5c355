// The voice session's audio: microphone blocks from the worklet as 16-bit PCM at 24 kHz, sent as
// base64; the model's base64 PCM decoded and played back in order.

export const SAMPLE_RATE = 24000;

export function pcmToBase64(pcm: Int16Array): string {
  const bytes = new Uint8Array(pcm.buffer, pcm.byteOffset, pcm.byteLength);
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}

// Little-endian 16-bit samples as floats in [-1, 1); a trailing odd byte is dropped.
export function base64ToFloats(audio: string): Float32Array<ArrayBuffer> {
  const text = atob(audio);
  const samples = new Float32Array(Math.floor(text.length / 2));
  for (let i = 0; i < samples.length; i++) {
    const value = text.charCodeAt(2 * i) | (text.charCodeAt(2 * i + 1) << 8);
    samples[i] = (value >= 0x8000 ? value - 0x10000 : value) / 32768;
  }
  return samples;
}

// Microphone capture through the PCM worklet; each block goes to `send`.
export class Microphone {
  private context: AudioContext | null = null;
  private stream: MediaStream | null = null;

  async start(send: (base64: string) => void) {
    this.stream = await navigator.mediaDevices.getUserMedia({ audio: { channelCount: 1, sampleRate: SAMPLE_RATE } });
    this.context = new AudioContext({ sampleRate: SAMPLE_RATE });
    await this.context.audioWorklet.addModule('/pcm-processor-worklet.js');
    const source = this.context.createMediaStreamSource(this.stream);
    const node = new AudioWorkletNode(this.context, 'pcm-processor');
    node.port.onmessage = (message: MessageEvent<Int16Array>) => send(pcmToBase64(message.data));
    source.connect(node);
  }

  stop() {
    this.stream?.getTracks().forEach((track) => track.stop());
    void this.context?.close();
    this.context = null;
    this.stream = null;
  }
}

// Plays audio deltas back to back.
export class Player {
  private context: AudioContext | null = null;
  private next = 0;

  play(audio: string) {
    const samples = base64ToFloats(audio);
    if (samples.length === 0 || typeof AudioContext === 'undefined') return;
    this.context ??= new AudioContext({ sampleRate: SAMPLE_RATE });
    const buffer = this.context.createBuffer(1, samples.length, SAMPLE_RATE);
    buffer.copyToChannel(samples, 0);
    const source = this.context.createBufferSource();
    source.buffer = buffer;
    source.connect(this.context.destination);
    this.next = Math.max(this.next, this.context.currentTime);
    source.start(this.next);
    this.next += buffer.duration;
  }

  // The user started speaking: drop what is queued.
  interrupt() {
    void this.context?.close();
    this.context = null;
    this.next = 0;
  }
}
