// Where the shell mounts the state holders, global components and layout
// parts that are built separately. Each list is in its binding order; a part
// is slotted in by putting its component on its line.
import type { ComponentType, ReactNode } from 'react';
import { ActionItemsProvider } from '../pages/action-items/ActionItemsContext';
import { ReviewSheet } from '../pages/action-items/ReviewSheet';
import { DictationProvider } from '../pages/dictation/DictationContext';
import { DictationPill } from '../pages/dictation/overlays/DictationPill';
import { DictationWidget } from '../pages/dictation/overlays/DictationWidget';
import { SchoolOnboardingDialog } from '../pages/school-mode/onboarding/SchoolOnboardingDialog';
import { SchoolModeProvider } from '../pages/school-mode/SchoolModeContext';
import { AnalyticsProvider } from './analytics/AnalyticsProvider';
import { TelemetryProvider } from './analytics/TelemetryProvider';
import { AuthProvider, EmailVerificationDialog, SignInGate } from './auth';
import { OfflineBanner } from './OfflineBanner';
import { AutoPauseBanner } from './recording/AutoPauseBanner';
import { MeetingDetectionBridge } from './recording/MeetingDetectionBridge';
import { RecordingBridge } from './recording/RecordingBridge';
import { RecordingIndicator } from './recording/RecordingIndicator';
import { RecordingStateProvider } from './recording/RecordingStateProvider';
import { SchoolRecordingBridge } from './recording/SchoolRecordingBridge';
import { TranscriptionErrorListener } from './recording/TranscriptionErrorListener';
import { Sidebar } from './sidebar/Sidebar';
import { SidebarProvider } from './sidebar/SidebarProvider';
import { ProcessStatsSampler } from './processStats/ProcessStatsSampler';
import { UpdateChecker } from './update/UpdateChecker';
import type { WindowKind } from './windowKind';

export type Holder = ComponentType<{ children: ReactNode }>;
type Slot = ComponentType | null;

/** First children of the router, before the state holders. */
export const ROUTER_LEADING: readonly Slot[] = [
  UpdateChecker,
];

/**
 * Outermost first. Each holder may use the ones above it, never the ones
 * below. The tooltip provider, `LocalAiPreload` and `StartupCheck` follow.
 */
export const STATE_HOLDERS: readonly (Holder | null)[] = [
  AnalyticsProvider,
  TelemetryProvider,
  AuthProvider,
  RecordingStateProvider,
  SidebarProvider,
  SchoolModeProvider,
  ActionItemsProvider,
  DictationProvider,
];

/** Mounted once inside `StartupCheck`, in this order, before the layout. */
export const GLOBAL_COMPONENTS: readonly Slot[] = [
  SignInGate,
  EmailVerificationDialog,
  AutoPauseBanner,
  OfflineBanner,
  RecordingBridge,
  TranscriptionErrorListener,
  SchoolRecordingBridge,
  MeetingDetectionBridge,
  ProcessStatsSampler,
];

export const LAYOUT: {
  sidebar: Slot;
  recordingIndicator: Slot;
  reviewSheet: Slot;
  schoolOnboardingDialog: Slot;
} = {
  sidebar: Sidebar,
  recordingIndicator: RecordingIndicator,
  reviewSheet: ReviewSheet,
  schoolOnboardingDialog: SchoolOnboardingDialog,
};

/** The overlay windows, each rendered alone into its window. */
export const OVERLAYS: Record<Exclude<WindowKind, 'main'>, ComponentType> = {
  'dictation-pill': DictationPill,
  'dictation-widget': () => <DictationWidget />,
};

/** Renders the non-empty slots of a list in order. */
export function SlotList({ slots }: { slots: readonly Slot[] }) {
  return (
    <>
      {slots.map((Component, index) => (Component ? <Component key={index} /> : null))}
    </>
  );
}

/** Wraps the children in the holders, the first one outermost. */
export function nestHolders(holders: readonly (Holder | null)[], children: ReactNode): ReactNode {
  return holders.reduceRight<ReactNode>((inner, Holder) => (Holder ? <Holder>{inner}</Holder> : inner), children);
}
