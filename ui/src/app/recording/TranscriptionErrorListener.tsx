// Shows the native recording warnings, at most one in 30 s.
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { useBridgeEvent } from '../../lib/bridge/subscription';

export const WARNING_THROTTLE_MS = 30000;

export function TranscriptionErrorListener() {
  const { t } = useTranslation();
  const lastShown = useRef<number | null>(null);
  useBridgeEvent<{ error?: string; recoverable?: boolean } | null>(
    'recording-warning',
    ({ payload }) => {
      const message = payload?.error || t('recording.audioIssue');
      console.warn('[TranscriptionErrorListener] recording warning:', message);
      const now = Date.now();
      if (lastShown.current !== null && now - lastShown.current < WARNING_THROTTLE_MS) return;
      lastShown.current = now;
      toast.warning(message, { id: 'recording-warning', duration: 6000 });
    },
    '[TranscriptionErrorListener]',
  );
  return null;
}
