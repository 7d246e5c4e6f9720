// A pill at the bottom centre while the device is offline, fading in and out.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useDeviceOffline } from './services';

export const OFFLINE_FADE_MS = 300;

/** Mounted while shown and during the fade-out; `visible` drives the opacity. */
export function useFadePresence(show: boolean, fadeMs: number): { mounted: boolean; visible: boolean } {
  const [mounted, setMounted] = useState(show);
  const [visible, setVisible] = useState(show);
  useEffect(() => {
    if (show) {
      setMounted(true);
      const frame = requestAnimationFrame(() => setVisible(true));
      return () => cancelAnimationFrame(frame);
    }
    setVisible(false);
    const timer = setTimeout(() => setMounted(false), fadeMs);
    return () => clearTimeout(timer);
  }, [show, fadeMs]);
  return { mounted, visible };
}

export function OfflineBannerView({ offline }: { offline: boolean }) {
  const { t } = useTranslation();
  const { mounted, visible } = useFadePresence(offline, OFFLINE_FADE_MS);
  if (!mounted) return null;
  return (
    <div
      role="status"
      className="pointer-events-none fixed bottom-4 left-1/2 z-50 -translate-x-1/2 rounded-full bg-gray-900/85 px-4 py-1.5 text-sm font-medium text-white shadow-lg transition-opacity duration-300 dark:bg-gray-100/90 dark:text-gray-900"
      style={{ opacity: visible ? 1 : 0 }}
    >
      {t('common.offline')}
    </div>
  );
}

export function OfflineBanner() {
  return <OfflineBannerView offline={useDeviceOffline()} />;
}
