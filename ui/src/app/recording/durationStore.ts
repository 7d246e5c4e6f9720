// The recording's durations, outside the recording state so that the 500 ms
// poll re-renders only the components that show a timer.
export interface Durations {
  recordingDuration: number | null;
  activeDuration: number | null;
}

export class DurationStore {
  private value: Durations = { recordingDuration: null, activeDuration: null };
  private readonly listeners = new Set<() => void>();

  get = (): Durations => this.value;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  set(recordingDuration: number | null, activeDuration: number | null): void {
    if (recordingDuration === this.value.recordingDuration && activeDuration === this.value.activeDuration) return;
    this.value = { recordingDuration, activeDuration };
    for (const listener of [...this.listeners]) listener();
  }

  reset(): void {
    this.set(null, null);
  }
}
