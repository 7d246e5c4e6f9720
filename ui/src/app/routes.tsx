// The route table. The dashboard is in the main bundle; the other pages are
// loaded lazily, each behind its own error boundary. Unknown paths render no page.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
import { Route, Routes } from 'react-router';
import DashboardPage from '../pages/dashboard/DashboardPage';
import { RouteErrorBoundary } from './errors/boundaries';

interface RouteEntry {
  path: string;
  page: ComponentType | LazyExoticComponent<ComponentType>;
  lazy: boolean;
}

export const ROUTES: readonly RouteEntry[] = [
  { path: '/', page: DashboardPage, lazy: false },
  { path: '/settings', page: lazy(() => import('../pages/settings/SettingsPage')), lazy: true },
  { path: '/meeting-details', page: lazy(() => import('../pages/meeting/MeetingDetailsPage')), lazy: true },
  { path: '/action-items', page: lazy(() => import('../pages/action-items/ActionItemsPage')), lazy: true },
  { path: '/notifications', page: lazy(() => import('../pages/notifications/NotificationsPage')), lazy: true },
  { path: '/school-mode', page: lazy(() => import('../pages/school-mode/SchoolModePage')), lazy: true },
  { path: '/dictation', page: lazy(() => import('../pages/dictation/DictationPage')), lazy: true },
];

export function AppRoutes() {
  return (
    <Routes>
      {ROUTES.map(({ path, page: Page, lazy: isLazy }) => (
        <Route
          key={path}
          path={path}
          element={
            isLazy ? (
              <RouteErrorBoundary key={path}>
                <Page />
              </RouteErrorBoundary>
            ) : (
              <Page />
            )
          }
        />
      ))}
      <Route path="*" element={null} />
    </Routes>
  );
}
