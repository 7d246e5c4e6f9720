// Button clicks of the recording screens, through the page's analytics client.
import { logFailure } from '../../lib/bridge';
import { trackEvent } from '../services';

export function trackClick(button: string, component: string): void {
  trackEvent('button_click', { button_name: button, component }).catch((error: unknown) =>
    logFailure('[Analytics]', `Failed to record the click ${button}`, error),
  );
}
