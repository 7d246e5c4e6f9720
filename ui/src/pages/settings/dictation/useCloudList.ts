// Loads a list of the user's cloud records once per service: while it loads,
// `loading`; a failure is logged and raises `unreachable`, which the card's
// own actions may also raise.
import { useEffect, useState } from 'react';

export function useCloudList<T>(load: () => Promise<T[]>, failure: string) {
  const [list, setList] = useState<T[]>([]);
  const [loading, setLoading] = useState(true);
  const [unreachable, setUnreachable] = useState(false);
  useEffect(() => {
    let live = true;
    load()
      .then(
        (records) => live && setList(records),
        (error: unknown) => {
          console.warn(failure, error);
          if (live) setUnreachable(true);
        },
      )
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [load, failure]);
  return { list, setList, loading, unreachable, setUnreachable };
}
