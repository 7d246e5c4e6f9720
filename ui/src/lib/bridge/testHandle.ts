// In browser tests against the test host only: a handle through which the
// test drives this page's own bridge (commands, and a record of events).
import { invoke, listen } from './index';

export interface TestHandle {
  invoke: typeof invoke;
  record: (event: string) => Promise<void>;
  received: Record<string, unknown[]>;
}

declare global {
  interface Window {
    __VELMARIS_TEST__?: TestHandle;
  }
}

export function exposeTestHandle(w: Window): void {
  const received: Record<string, unknown[]> = {};
  w.__VELMARIS_TEST__ = {
    invoke,
    received,
    record: async (event) => {
      received[event] ??= [];
      await listen(event, ({ payload }) => received[event].push(payload));
    },
  };
}
