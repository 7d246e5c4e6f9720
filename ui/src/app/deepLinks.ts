// What the application does with a link opened in the program.
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { errorText, logFailure } from '../lib/bridge';
import { useBridgeEvent } from '../lib/bridge/subscription';
import { trackEvent } from './services';

interface DeepLinkRule {
  contains: string;
  messageKey: string;
  analyticsEvent?: string;
}

// The first rule whose text the link contains wins.
const RULES: readonly DeepLinkRule[] = [
  { contains: 'email-confirmed', messageKey: 'deepLink.emailConfirmed', analyticsEvent: 'deep_link_email_confirmed' },
  { contains: 'welcome-back', messageKey: 'deepLink.welcomeBack' },
  {
    contains: 'password-reset-success',
    messageKey: 'deepLink.passwordResetSuccess',
    analyticsEvent: 'deep_link_password_reset',
  },
];

export interface DeepLinkEffects {
  translate: (key: string) => string;
  success: (message: string) => void;
  track: (event: string, properties: Record<string, string>) => Promise<void>;
}

/** The link without query or fragment: those may carry one-time codes. */
export function linkWithoutQuery(link: string): string {
  return link.split(/[?#]/, 1)[0];
}

export function handleDeepLink(link: string, effects: DeepLinkEffects): void {
  const track = (event: string, properties: Record<string, string>) =>
    effects.track(event, properties).catch((error: unknown) => logFailure('[App]', `Failed to track ${event}`, error));
  void track('deep_link_opened', { url: linkWithoutQuery(link) });
  const rule = RULES.find((candidate) => link.includes(candidate.contains));
  if (!rule) return;
  effects.success(effects.translate(rule.messageKey));
  if (rule.analyticsEvent) void track(rule.analyticsEvent, {});
}

/** Handles `deep-link` for the life of the application. */
export function useDeepLinks(): void {
  const { t } = useTranslation();
  useBridgeEvent<unknown>(
    'deep-link',
    ({ payload }) => {
      try {
        if (typeof payload !== 'string') throw new Error('the link is not a string');
        handleDeepLink(payload, { translate: (key) => t(key), success: (m) => toast.success(m), track: trackEvent });
      } catch (error) {
        console.error('[App] Failed to handle deep link:', errorText(error));
      }
    },
    '[App]',
  );
}
