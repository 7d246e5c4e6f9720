// The meeting's recorded audio, played from its folder through the core's
// asset service (byte ranges, so a long recording is never loaded whole).
// The real window's media stack does not load custom-scheme addresses, so
// there the recording is fetched through the scheme and played from a blob.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ASSET_ORIGIN, assetUrl } from '../../lib/bridge/assets';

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

export function MeetingAudio({ folder }: { folder: string }) {
  const { t } = useTranslation();
  const [failed, setFailed] = useState(false);
  const source = assetUrl(`${folder.replace(/\/+$/, '')}/audio.mp4`);
  const playable = usePlayableSource(source, () => setFailed(true));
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
