// The main window's layout inside `StartupCheck`: the drag strip, the row
// with the sidebar and the content frame, and the school onboarding dialog.
import { Suspense, type MouseEvent } from 'react';
import { logFailure } from '../lib/bridge';
import { startWindowDrag } from '../lib/framework/app';
import { AppRoutes } from './routes';
import { useSidebarWidth } from './services';
import { LAYOUT, SlotList } from './slots';
import { useTheme } from './theme/ThemeProvider';

function onDragStripMouseDown(event: MouseEvent) {
  if (event.button !== 0) return;
  startWindowDrag().catch((error: unknown) => logFailure('[Layout]', 'Failed to start moving the window', error));
}

function DecorativeCircles() {
  return (
    <div aria-hidden className="pointer-events-none fixed inset-0 overflow-hidden">
      <div className="glow glow-sky absolute -left-32 -top-32" />
      <div className="glow glow-indigo absolute -right-24 top-1/3" />
      <div className="glow glow-cyan absolute -bottom-40 left-1/3" />
    </div>
  );
}

export function Layout() {
  const { resolvedTheme } = useTheme();
  const sidebarWidth = useSidebarWidth();
  return (
    <>
      <div data-drag-region className="fixed inset-x-0 top-0 z-50 h-7" onMouseDown={onDragStripMouseDown} />
      <div
        data-app-row
        className="relative flex h-screen overflow-hidden bg-gradient-to-br from-sky-50 via-blue-50 to-indigo-100 dark:bg-gray-950 dark:bg-none"
      >
        {resolvedTheme === 'light' && <DecorativeCircles />}
        <SlotList slots={[LAYOUT.sidebar]} />
        <main data-content-frame className="relative flex-1 overflow-y-auto" style={{ marginLeft: sidebarWidth }}>
          <SlotList slots={[LAYOUT.recordingIndicator]} />
          <Suspense fallback={null}>
            <AppRoutes />
          </Suspense>
          <SlotList slots={[LAYOUT.reviewSheet]} />
        </main>
      </div>
      <SlotList slots={[LAYOUT.schoolOnboardingDialog]} />
    </>
  );
}
