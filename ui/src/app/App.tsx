// The main window's application: page visibility, deep links, then the state
// holders, the start-up check, the global components and the layout.
import { Provider as TooltipProvider } from '@radix-ui/react-tooltip';
import { BrowserRouter } from 'react-router';
import { AppToaster } from './AppToaster';
import { useDeepLinks } from './deepLinks';
import { CrashReportBoundary } from './errors/boundaries';
import { Layout } from './Layout';
import { usePageVisibilityAttribute } from './pageVisibility';
import { GLOBAL_COMPONENTS, nestHolders, ROUTER_LEADING, SlotList, STATE_HOLDERS } from './slots';
import { LocalAiPreload, StartupCheck } from './StartupCheck';

export const TOOLTIP_DELAY_MS = 400;

export function App() {
  usePageVisibilityAttribute();
  useDeepLinks();
  return (
    <CrashReportBoundary>
      <BrowserRouter>
        <SlotList slots={ROUTER_LEADING} />
        {nestHolders(
          STATE_HOLDERS,
          <TooltipProvider delayDuration={TOOLTIP_DELAY_MS}>
            <LocalAiPreload>
              <StartupCheck>
                <SlotList slots={GLOBAL_COMPONENTS} />
                <Layout />
              </StartupCheck>
            </LocalAiPreload>
          </TooltipProvider>,
        )}
        <AppToaster />
      </BrowserRouter>
    </CrashReportBoundary>
  );
}
