// Event subscriptions that end cleanly with the component that made them,
// even when the set-up finishes only after the clean-up began.
import { useEffect, useRef } from 'react';
import { listen, logFailure, type BridgeEvent } from './index';

/**
 * Subscribes and returns the clean-up. The clean-up waits for the pending
 * subscription and ends it; a delivery after the clean-up never reaches the
 * handler. A failed set-up goes to `onError`; a failed unsubscribe is ignored.
 */
export function subscribe<T>(
  event: string,
  handler: (delivery: BridgeEvent<T>) => void,
  onError: (error: unknown) => void = () => {},
): () => void {
  let active = true;
  const pending = listen<T>(event, (delivery) => {
    if (active) handler(delivery);
  });
  pending.catch(onError);
  return () => {
    active = false;
    pending.then(
      (unlisten) => {
        try {
          unlisten();
        } catch {
          // An unsubscribe that fails changes nothing the page relies on.
        }
      },
      () => {},
    );
  };
}

/** `subscribe` for the life of a component; the latest handler is always called. */
export function useBridgeEvent<T>(event: string, handler: (delivery: BridgeEvent<T>) => void, logPrefix: string): void {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(
    () =>
      subscribe<T>(
        event,
        (delivery) => latest.current(delivery),
        (error) => logFailure(logPrefix, `Failed to listen to ${event}`, error),
      ),
    [event, logPrefix],
  );
}
