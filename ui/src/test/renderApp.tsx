// The main window's application as main.tsx renders it, over a fake core.
import { render } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { App } from '../app/App';
import { seedSignedInSession } from '../app/auth/testing/signedInSession';
import { ThemeProvider } from '../app/theme/ThemeProvider';
import { installFakeCore } from './fakeCore';
import { englishI18n } from './i18n';

/** Starts signed in unless `signedIn` is false (then the sign-in gate shows). */
export function renderApp(path = '/', { signedIn = true } = {}) {
  window.history.pushState({}, '', path);
  const core = installFakeCore();
  if (signedIn) seedSignedInSession(core);
  const view = render(
    <I18nextProvider i18n={englishI18n()}>
      <ThemeProvider>
        <App />
      </ThemeProvider>
    </I18nextProvider>,
  );
  return { core, ...view };
}
