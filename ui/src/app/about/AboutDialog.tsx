// "About Velmaris": logo and typed taglines, the version, the community
// tiles with their QR codes, and the links, all opened in the system browser.
import * as Dialog from '@radix-ui/react-dialog';
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../lib/bridge';
import { openExternalUrl } from '../../lib/commands/system';
import { getAppVersion } from '../../lib/framework/app';
import { ABOUT_LINKS, COMMUNITY_CHANNELS, MAKER_NAME, type CommunityChannel } from './links';
import { useTypewriter } from './typewriter';

/** Shown until the framework reports the version, and when it cannot. */
export const FALLBACK_VERSION = '0.4.4';

const TAGLINE_KEYS = [
  'about.tagline1',
  'about.tagline2',
  'about.tagline3',
  'about.tagline4',
  'about.tagline5',
  'about.tagline6',
];

export function openLink(url: string): void {
  openExternalUrl(url).catch((error: unknown) => console.error('Failed to open link:', errorText(error)));
}

function useAppVersion(): string {
  const [version, setVersion] = useState(FALLBACK_VERSION);
  useEffect(() => {
    let active = true;
    getAppVersion().then(
      (reported) => {
        if (active && typeof reported === 'string' && reported !== '') setVersion(reported);
      },
      () => {},
    );
    return () => {
      active = false;
    };
  }, []);
  return version;
}

function Taglines() {
  const { t, i18n } = useTranslation();
  const lines = useMemo(() => TAGLINE_KEYS.map((key) => t(key)), [t, i18n.language]);
  const typed = useTypewriter(lines);
  return (
    <p className="h-7 text-center text-lg font-medium text-gray-900 dark:text-gray-100" aria-live="off">
      <span data-tagline ref={typed} />
      <span aria-hidden className="about-caret ml-0.5 inline-block h-5 w-0.5 translate-y-1 bg-current" />
    </p>
  );
}

function QrOverlay({ channel, onClose }: { channel: CommunityChannel; onClose: () => void }) {
  const { t } = useTranslation();
  return (
    <div
      data-qr-overlay
      className="absolute inset-0 z-10 flex items-center justify-center rounded-2xl bg-black/50"
      onClick={onClose}
    >
      <div
        className="relative flex flex-col items-center gap-3 rounded-xl bg-white p-6 shadow-xl dark:bg-gray-900"
        onClick={(event) => event.stopPropagation()}
      >
        <button
          type="button"
          aria-label={t('about.closeQrCode')}
          onClick={onClose}
          className="absolute right-2 top-2 rounded p-1 text-gray-500 hover:bg-gray-100 dark:hover:bg-gray-800"
        >
          ×
        </button>
        <img src={channel.qrImage} alt="" className="h-56 w-56" />
        <p className="text-sm text-gray-700 dark:text-gray-300">{t('about.scanToJoin', { platform: channel.platform })}</p>
        <button
          type="button"
          onClick={() => openLink(channel.url)}
          className="rounded-lg bg-blue-600 px-4 py-2 text-sm font-medium text-white hover:bg-blue-700"
        >
          {t('about.openInBrowser')}
        </button>
      </div>
    </div>
  );
}

function CommunityTile({ channel, onEnlarge }: { channel: CommunityChannel; onEnlarge: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-1 flex-col items-center gap-2 rounded-xl border border-gray-200 p-3 dark:border-gray-700">
      <button type="button" onClick={onEnlarge} aria-label={t('about.enlargeQrCode', { platform: channel.platform })}>
        <img src={channel.qrImage} alt="" className="h-24 w-24" />
      </button>
      <button
        type="button"
        onClick={() => openLink(channel.url)}
        className="rounded-md px-2 py-1 text-sm font-medium text-blue-700 hover:bg-blue-50 dark:text-blue-400 dark:hover:bg-gray-800"
      >
        {t('about.joinOn', { platform: channel.platform })}
      </button>
    </div>
  );
}

function TextLink({ url, children }: { url: string | null; children: string }) {
  return (
    <a
      href={url ?? '#'}
      onClick={(event) => {
        event.preventDefault();
        if (url) openLink(url);
      }}
      className="hover:underline"
    >
      {children}
    </a>
  );
}

export function AboutDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const { t } = useTranslation();
  const version = useAppVersion();
  const [enlarged, setEnlarged] = useState<CommunityChannel | null>(null);

  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <Dialog.Content
          aria-describedby={undefined}
          className="fixed left-1/2 top-1/2 z-50 w-[28rem] max-w-[95vw] -translate-x-1/2 -translate-y-1/2 rounded-2xl bg-white p-6 shadow-2xl dark:bg-gray-950"
        >
          <Dialog.Title className="mb-3 text-center text-base font-semibold text-gray-900 dark:text-gray-100">{t('about.title')}</Dialog.Title>
          <div className="flex flex-col items-center gap-3">
            <img src="/1024_transparent.png" alt="" className="about-float h-20 w-20" />
            <Taglines />
            <p className="text-xs text-gray-500 dark:text-gray-400">{t('about.version', { version })}</p>
          </div>

          <section className="mt-5 flex flex-col gap-2">
            <h3 className="text-center text-sm font-semibold text-gray-900 dark:text-gray-100">
              {t('about.communityTitle')}
            </h3>
            <p className="text-center text-xs text-gray-600 dark:text-gray-400">{t('about.communityText')}</p>
            <div className="flex gap-3">
              {COMMUNITY_CHANNELS.map((channel) => (
                <CommunityTile key={channel.platform} channel={channel} onEnlarge={() => setEnlarged(channel)} />
              ))}
            </div>
          </section>

          <footer className="mt-5 flex flex-col items-center gap-1 text-xs text-gray-600 dark:text-gray-400">
            <div className="flex gap-4">
              <TextLink url={ABOUT_LINKS.productSite}>{t('about.productSite')}</TextLink>
              <TextLink url={ABOUT_LINKS.makerSite}>{t('about.makerSite')}</TextLink>
            </div>
            <div className="flex gap-2">
              <TextLink url={ABOUT_LINKS.terms}>{t('about.terms')}</TextLink>
              <span aria-hidden>·</span>
              <TextLink url={ABOUT_LINKS.privacy}>{t('about.privacy')}</TextLink>
              <span aria-hidden>·</span>
              <TextLink url={null}>{t('about.cookies')}</TextLink>
            </div>
            <p className="mt-1 text-gray-500">{MAKER_NAME}</p>
          </footer>

          <Dialog.Close
            aria-label={t('common.close')}
            className="absolute right-3 top-3 rounded p-1 text-gray-500 hover:bg-gray-100 dark:hover:bg-gray-800"
          >
            ×
          </Dialog.Close>
          {enlarged && <QrOverlay channel={enlarged} onClose={() => setEnlarged(null)} />}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
