// The meeting's recorded audio, played from its folder through the core's
// asset service (byte ranges, so a long recording is never loaded whole).
// The real window's media stack does not load custom-scheme addresses, so
// there the recording is fetched through the scheme and played from a blob.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ASSET_ORIGIN, assetUrl } from '../../lib/bridge/assets';
import { subscribe } from '../../lib/bridge/subscription';

const sameFolder = (a: string, b: string) => a.replace(/\/+$/, '') === b.replace(/\/+$/, '');

/**
 * Whether the recording may be read: at once, or (for a meeting whose recording
 * is still being stopped and saved) once the core announces that it saved it.
 */
function useRecordingSaved(folder: string, awaitSave: boolean): boolean {
  const [saved, setSaved] = useState(!awaitSave);
  useEffect(() => {
    if (!awaitSave) {
      setSaved(true);
      return;
    }
    setSaved(false);
    const offs = ['recording-saved', 'recording-save-failed'].map((event) =>
      subscribe<{ meeting_folder?: string | null }>(event, ({ payload }) => {
        if (event === 'recording-save-failed' || (payload?.meeting_folder && sameFolder(payload.meeting_folder, folder)))
          setSaved(true);
      }),
    );
    return () => offs.forEach((off) => off());
  }, [folder, awaitSave]);
  return saved;
}

function usePlayableSource(source: string, onFailed: () => void): string | undefined {
  const viaScheme = source.startsWith(ASSET_ORIGIN);
  const [blobUrl, setBlobUrl] = useState<string>();
  useEffect(() => {
    if (!viaScheme) return;
    let url: string | undefined;
    let cancelled = false;
    fetch(source)
      .then((response) => (response.ok ? response.blob() : Promise.reject(new Error(`asset ${response.status}`))))
      .then((blob) => {
        if (cancelled) return;
        url = URL.createObjectURL(blob);
        setBlobUrl(url);
      })
      .catch((error: unknown) => {
        console.warn('[MeetingAudio] the recording could not be read:', error);
        if (!cancelled) onFailed();
      });
    return () => {
      cancelled = true;
      if (url) URL.revokeObjectURL(url);
      setBlobUrl(undefined);
    };
  }, [source, viaScheme]);
  return viaScheme ? blobUrl : source;
}

export function MeetingAudio({ folder, awaitSave = false }: { folder: string; awaitSave?: boolean }) {
  const { t } = useTranslation();
  const [failed, setFailed] = useState(false);
  const source = assetUrl(`${folder.replace(/\/+$/, '')}/audio.mp4`);
  const saved = useRecordingSaved(folder, awaitSave);
  const playable = usePlayableSource(saved ? source : '', () => setFailed(true));
  if (!saved) return null;
  return (
    <div data-testid="meeting-audio" className="mt-2">
      <audio
        key={source}
        controls
        preload="metadata"
        src={playable}
        aria-label={t('meeting.audioLabel')}
        onError={() => setFailed(true)}
        onLoadedMetadata={() => setFailed(false)}
        className="h-8 w-full max-w-xl"
      />
      {failed ? <p className="mt-1 text-xs text-gray-500">{t('meeting.audioUnavailable')}</p> : null}
    </div>
  );
}
