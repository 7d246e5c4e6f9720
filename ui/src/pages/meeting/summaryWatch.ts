// Follows meetings whose notes are being made elsewhere (a job already
// running in the core, or a request still under way) by reading each one's
// summary every five seconds, until the notes are done or the watch gives up.
// One shared interval; one tick at a time; each meeting's watch ends once.

export const WATCH_INTERVAL_MS = 5000;
export const MAX_POLLS = 120;
export const MAX_FAILED_READS = 3;
export const TIMEOUT_MESSAGE =
  'Summary generation timed out after 10 minutes. Please try again or check your model configuration.';

export interface WatchResult {
  status: string;
  data?: unknown;
  error?: string | null;
}

export type WatchCallback = (result: WatchResult) => void;

export interface SummaryWatchDeps {
  readSummary: (meetingId: string) => Promise<WatchResult | null>;
  setMeetingStatus: (meetingId: string, status: string | null) => void;
  currentMeetingId: () => string | null;
  /** "Notes ready!", the list refresh, the page-level event and the indexing. */
  onCompleted: (meetingId: string) => void;
}

interface Pending {
  callback: WatchCallback;
  polls: number;
  failures: number;
}

const RUNNING = new Set(['processing', 'summarizing', 'regenerating']);
const FINAL = new Set(['completed', 'error', 'failed']);

export class SummaryWatch {
  private readonly pending = new Map<string, Pending>();
  private readonly statuses = new Map<string, string>();
  private readonly baselines = new Map<string, string>();
  private readonly undoDeadlines = new Map<string, number>();
  private timer: ReturnType<typeof setInterval> | null = null;
  private ticking = false;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly deps: SummaryWatchDeps) {}

  start(meetingId: string, callback: WatchCallback, status = 'processing', baseline?: string): void {
    this.statuses.set(meetingId, status);
    this.baselines.set(meetingId, baseline ?? '');
    this.deps.setMeetingStatus(meetingId, 'generating_summary');
    this.pending.set(meetingId, { callback, polls: 0, failures: 0 });
    this.timer ??= setInterval(() => void this.tick(), WATCH_INTERVAL_MS);
    this.changed();
  }

  stop(meetingId: string): void {
    this.pending.delete(meetingId);
    this.statuses.delete(meetingId);
    this.deps.setMeetingStatus(meetingId, 'complete');
    this.changed();
  }

  isWatching = (meetingId: string) => this.pending.has(meetingId);
  get running() {
    return this.timer !== null;
  }

  getStatus = (id: string) => this.statuses.get(id) ?? null;
  setStatus = (id: string, status: string | null) => this.put(this.statuses, id, status);
  getBaseline = (id: string) => this.baselines.get(id) ?? null;
  setBaseline = (id: string, value: string | null) => this.put(this.baselines, id, value);
  getUndoDeadline = (id: string) => this.undoDeadlines.get(id) ?? null;
  setUndoDeadline = (id: string, deadline: number | null) => this.put(this.undoDeadlines, id, deadline);

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Drops every pending meeting and the interval (the holder unmounts). */
  dispose(): void {
    this.pending.clear();
    this.stopTimer();
  }

  private put<V>(map: Map<string, V>, id: string, value: V | null) {
    if (value === null) map.delete(id);
    else map.set(id, value);
    this.changed();
  }

  private changed() {
    for (const listener of this.listeners) listener();
  }

  private stopTimer() {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }

  /** One round over the pending meetings; exported for tests through the timer only. */
  private async tick(): Promise<void> {
    if (this.ticking) return;
    if (this.pending.size === 0) {
      this.stopTimer();
      return;
    }
    this.ticking = true;
    try {
      for (const [meetingId, entry] of [...this.pending]) {
        if (this.pending.get(meetingId) !== entry) continue;
        entry.polls += 1;
        if (entry.polls >= MAX_POLLS) {
          this.end(meetingId, entry, { status: 'error', error: TIMEOUT_MESSAGE });
          continue;
        }
        let result: WatchResult | null;
        try {
          result = await this.deps.readSummary(meetingId);
          entry.failures = 0;
        } catch (error) {
          entry.failures += 1;
          if (entry.failures >= MAX_FAILED_READS)
            this.end(meetingId, entry, { status: 'error', error: error instanceof Error ? error.message : typeof error === 'string' ? error : 'Unknown error' });
          continue;
        }
        if (!result) continue;
        if (RUNNING.has(result.status)) this.setStatus(meetingId, result.status);
        else if (FINAL.has(result.status)) this.end(meetingId, entry, result);
        else if (result.status === 'idle' && entry.polls >= 3) continue;
        else entry.callback(result);
      }
    } finally {
      this.ticking = false;
    }
  }

  private end(meetingId: string, entry: Pending, result: WatchResult) {
    if (this.pending.get(meetingId) !== entry) return;
    this.pending.delete(meetingId);
    const completed = result.status === 'completed';
    if (completed) this.deps.onCompleted(meetingId);
    entry.callback(result);
    this.statuses.delete(meetingId);
    this.baselines.delete(meetingId);
    if (!completed) this.deps.setMeetingStatus(meetingId, 'error');
    else this.deps.setMeetingStatus(meetingId, this.deps.currentMeetingId() === meetingId ? null : 'ready');
    this.changed();
  }
}
