// The installation's diagnostics snapshot, sent to the product backend once
// per signed-in online session and after each recording.
import { invoke } from '../bridge';
import { openKnownStore } from '../storage/storeFiles';
import { APP_VERSION } from './appInfo';
import { request, routingSnapshot } from './cloudClient';
import { setCrashContext, setCrashTag } from './crashReports';

type Raw = Record<string, unknown>;

const orNull = async <T>(cmd: string): Promise<T | null> => {
  try {
    return (await invoke<T>(cmd)) ?? null;
  } catch {
    return null;
  }
};

async function installId(): Promise<string> {
  const store = await openKnownStore('diagnostics');
  const known = await store.get<string>('install_id');
  if (typeof known === 'string' && known) return known;
  const id = crypto.randomUUID();
  await store.set('install_id', id);
  await store.save();
  return id;
}

export async function buildDiagnostics(extra: Raw = {}): Promise<Raw> {
  const system = await orNull<Raw>('get_system_diagnostics');
  const transcript = await orNull<Raw>('api_get_transcript_config');
  const recording = await orNull<Raw>('get_recording_preferences');
  const detection = await orNull<Raw>('get_meeting_detection_settings');
  const pause = await orNull<Raw>('get_auto_pause_settings');
  const systemAudio = await orNull<boolean>('check_system_audio_permissions_command');
  const accessibility = await orNull<boolean>('dictation_check_accessibility_permission');
  const optIn = await openKnownStore('analytics')
    .then((s) => s.get<boolean>('analyticsOptedIn'))
    .catch(() => true);
  return {
    schema: 1,
    system,
    edition: 'cloud',
    language: await orNull<string>('get_language_preference'),
    cloud: null,
    transcription: transcript ? { provider: transcript.provider ?? null, model: transcript.model ?? null } : null,
    recording: recording
      ? {
          auto_save: recording.auto_save ?? null,
          format: recording.file_format ?? null,
          custom_mic: Boolean(recording.preferred_mic_device),
          custom_system_audio: Boolean(recording.preferred_system_device),
        }
      : null,
    meeting_detection: detection ? (detection.enabled ?? null) : null,
    auto_pause: pause ? { enabled: pause.enabled ?? null, minutes: pause.timeout_minutes ?? null } : null,
    permissions: { system_audio: systemAudio, dictation_accessibility: accessibility },
    analytics_opt_in: optIn !== false,
    routing: routingSnapshot(),
    ...extra,
  };
}

export async function reportDiagnostics(extra: Raw = {}): Promise<void> {
  try {
    const snapshot = await buildDiagnostics(extra);
    const system = (snapshot.system ?? {}) as Raw;
    setCrashTag('app_version', APP_VERSION);
    setCrashContext('diagnostics', snapshot);
    await request('/diagnostics', {
      method: 'PUT',
      body: {
        install_id: await installId(),
        app_version: APP_VERSION,
        platform: String(system.os_name ?? 'linux').toLowerCase(),
        snapshot,
      },
    });
  } catch (error) {
    console.warn('[Diagnostics] report failed:', error);
  }
}
