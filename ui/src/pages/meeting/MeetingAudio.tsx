// The meeting's recorded audio, played from its folder through the core's
// asset service (byte ranges, so a long recording is never loaded whole).
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { assetUrl } from '../../lib/bridge';

export function MeetingAudio({ folder }: { folder: string }) {
  const { t } = useTranslation();
  const [failed, setFailed] = useState(false);
  const source = assetUrl(`${folder.replace(/\/+$/, '')}/audio.mp4`);
  return (
    <div data-testid="meeting-audio" className="mt-2">
      <audio
        key={source}
        controls
        preload="metadata"
        src={source}
        aria-label={t('meeting.audioLabel')}
        onError={() => setFailed(true)}
        onLoadedMetadata={() => setFailed(false)}
        className="h-8 w-full max-w-xl"
      />
      {failed ? <p className="mt-1 text-xs text-gray-500">{t('meeting.audioUnavailable')}</p> : null}
    </div>
  );
}
