// The two error boundaries: the crash-report boundary around the whole shell
// (full-window fallback, reported) and the boundary of each routed page
// (fallback inside the content area; the rest of the window keeps working).
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { reportCrash } from '../services';
import { ErrorFallback } from './ErrorFallback';

interface BoundaryState {
  error: unknown;
  failed: boolean;
}

abstract class ResettableBoundary<P extends { children?: ReactNode }> extends Component<P, BoundaryState> {
  state: BoundaryState = { error: null, failed: false };

  static getDerivedStateFromError(error: unknown): BoundaryState {
    return { error, failed: true };
  }

  protected reset = () => this.setState({ error: null, failed: false });
}

export class CrashReportBoundary extends ResettableBoundary<{ children: ReactNode }> {
  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[ErrorBoundary] Uncaught error:', error, info.componentStack);
    reportCrash(error, info.componentStack ?? undefined);
  }

  render() {
    if (this.state.failed) return <ErrorFallback error={this.state.error} onRetry={this.reset} fullWindow />;
    return this.props.children;
  }
}

export class RouteErrorBoundary extends ResettableBoundary<{ children: ReactNode; fallbackMessage?: string }> {
  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[RouteErrorBoundary] Page failed:', error, info.componentStack);
  }

  render() {
    if (this.state.failed) {
      return <ErrorFallback error={this.state.error} title={this.props.fallbackMessage} onRetry={this.reset} />;
    }
    return this.props.children;
  }
}
