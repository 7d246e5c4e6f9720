// Three bars that move while recording and lie flat while paused.
import { useEffect, useState } from 'react';

const RESTING = [14, 18, 14];
const randomHeight = () => 8 + Math.round(Math.random() * 16);

export function LevelBars({ paused, color = 'bg-red-500' }: { paused: boolean; color?: string }) {
  const [heights, setHeights] = useState(RESTING);
  useEffect(() => {
    if (paused) return;
    const timer = setInterval(() => {
      if (document.visibilityState === 'visible') setHeights([randomHeight(), randomHeight(), randomHeight()]);
    }, 150);
    return () => clearInterval(timer);
  }, [paused]);
  return (
    <span data-level-bars className={`flex h-6 items-center gap-0.5 ${paused ? 'opacity-60' : ''}`} aria-hidden>
      {(paused ? [4, 4, 4] : heights).map((height, index) => (
        <span key={index} className={`w-1 rounded-full ${color} transition-all`} style={{ height }} />
      ))}
    </span>
  );
}
