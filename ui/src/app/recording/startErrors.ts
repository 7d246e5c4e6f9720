// Which message a failed start shows, chosen by the error text (first match wins).
export interface StartErrorMessage {
  /** Catalogue key of the title; null shows nothing. */
  titleKey: string | null;
  descriptionKey?: string;
  /** The description as text, when it is the error itself. */
  description?: string;
  duration: number;
  click: string;
}

const SUPPORT_CUT = 200;

export function startErrorMessage(text: string): StartErrorMessage {
  if (text.includes('Failed to load speech recognition model'))
    return { titleKey: 'recording.errors.modelTitle', descriptionKey: 'recording.errors.modelDescription', duration: 8000, click: 'recording_blocked_model_load_failed' };
  if (text.includes('Parakeet') || text.includes('transcription'))
    return { titleKey: null, duration: 0, click: 'recording_blocked_stale_parakeet_cache' };
  if (text.includes('already in progress') || text.includes('still active'))
    return { titleKey: 'recording.errors.stuckTitle', descriptionKey: 'recording.errors.stuckDescription', duration: 8000, click: 'recording_blocked_stale_state' };
  if (text.includes('No microphone device available') || text.includes('No default microphone') || /microphone/i.test(text))
    return { titleKey: 'recording.errors.noMicTitle', descriptionKey: 'recording.errors.noMicDescription', duration: 12000, click: 'recording_blocked_no_microphone' };
  if (text.includes('timed out'))
    return { titleKey: 'recording.errors.timeoutTitle', descriptionKey: 'recording.errors.timeoutDescription', duration: 8000, click: 'recording_start_timeout' };
  if (text.trim() === '')
    return { titleKey: 'recording.errors.genericTitle', descriptionKey: 'recording.errors.genericEmpty', duration: 12000, click: 'start_recording_error' };
  return { titleKey: 'recording.errors.genericTitle', description: text.slice(0, SUPPORT_CUT), descriptionKey: 'recording.errors.genericSupport', duration: 12000, click: 'start_recording_error' };
}
