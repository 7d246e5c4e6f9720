// Meeting names, stream addresses and languages the recording session builds.

const two = (n: number) => String(n).padStart(2, '0');

/** "Meeting DD_MM_YY_HH_MM_SS" of the local time. */
export function defaultMeetingName(now: Date = new Date()): string {
  const parts = [now.getDate(), now.getMonth() + 1, now.getFullYear() % 100, now.getHours(), now.getMinutes(), now.getSeconds()];
  return `Meeting ${parts.map(two).join('_')}`;
}

/** The streaming address of a meeting: the base with its scheme turned into ws or wss. */
export function streamUrl(baseUrl: string, meetingId: string): string {
  const base = baseUrl.replace(/\/+$/, '').replace(/^http:/, 'ws:').replace(/^https:/, 'wss:');
  return `${base}/api/v1/meetings/${meetingId}/transcribe/stream`;
}

/** The streaming language: lower case, before the first "-"; the automatic modes stream as English. */
export function streamingLanguage(preference: string | null | undefined): string {
  const code = (preference ?? '').trim().toLowerCase();
  if (code === '' || code === 'auto' || code === 'auto-translate') return 'en';
  return code.split('-')[0] || 'en';
}

export function randomSuffix(length = 7): string {
  let out = '';
  while (out.length < length) out += Math.random().toString(36).slice(2);
  return out.slice(0, length);
}

/** "HH:MM:SS" of whole seconds. */
export function clockOfSeconds(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return [Math.floor(whole / 3600), Math.floor((whole % 3600) / 60), whole % 60].map(two).join(':');
}
