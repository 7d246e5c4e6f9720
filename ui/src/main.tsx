// Page start: languages first (every window), then the window kind decides
// between an overlay rendered alone and the main window's application.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { I18nextProvider } from 'react-i18next';
import { App } from './app/App';
import { startCrashReporting } from './app/services';
import { OVERLAYS } from './app/slots';
import { ThemeProvider } from './app/theme/ThemeProvider';
import { windowKindOf, windowLabelOf } from './app/windowKind';
import { startInterfaceLanguage } from './i18n/i18n';
import { installTransport } from './lib/bridge';
import { chooseTransport, loadTestBridgeConfig } from './lib/bridge/select';
import { exposeTestHandle } from './lib/bridge/testHandle';
import './index.css';

async function start(): Promise<void> {
  const i18n = startInterfaceLanguage();
  const kind = windowKindOf(window.location.search);

  await loadTestBridgeConfig(window);
  const transport = chooseTransport(window, windowLabelOf(kind));
  if (transport) installTransport(transport);
  else console.warn('[main] No native bridge; commands will fail');
  if (window.__VELMARIS_WS_BRIDGE__) exposeTestHandle(window);

  const root = createRoot(document.getElementById('root')!);
  if (kind !== 'main') {
    document.documentElement.style.background = 'transparent';
    document.body.style.background = 'transparent';
    const Overlay = OVERLAYS[kind];
    root.render(
      <StrictMode>
        <I18nextProvider i18n={i18n}>
          <Overlay />
        </I18nextProvider>
      </StrictMode>,
    );
    return;
  }

  startCrashReporting();
  root.render(
    <I18nextProvider i18n={i18n}>
      <ThemeProvider>
        <App />
      </ThemeProvider>
    </I18nextProvider>,
  );
}

void start();
