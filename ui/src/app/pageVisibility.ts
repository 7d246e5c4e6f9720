// Keeps `data-page-hidden` on the document's root element current, so that
// style sheets can stop animations while the page is hidden.
import { useEffect } from 'react';

export function usePageVisibilityAttribute(): void {
  useEffect(() => {
    const root = document.documentElement;
    const update = () => root.setAttribute('data-page-hidden', document.hidden ? 'true' : 'false');
    update();
    document.addEventListener('visibilitychange', update);
    return () => document.removeEventListener('visibilitychange', update);
  }, []);
}
