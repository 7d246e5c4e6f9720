// The floating widget: a round button that starts and stops dictation, can be
// dragged anywhere, and opens a small panel of microphone and language on hover.
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { emit, invoke, listen } from '../../../lib/bridge';
import { getDictationConfig, setDictationSettings, type DictationSettings } from '../../../lib/commands/dictation';
import { bringMainForward, requestNavigation, useSessionView } from './sessionView';
import { COLLAPSE_DELAY_MS, createResizeQueue, EXPAND_DELAY_MS, isClick, ownWindow, type WidgetWindow } from './widgetGeometry';
import './overlays.css';

export const LANGUAGES = ['auto', 'en', 'es', 'fr', 'de', 'it', 'pt'] as const;

interface AudioDevice {
  name: string;
  device_type: string;
}

export function DictationWidget({ win = ownWindow }: { win?: WidgetWindow }) {
  const { t } = useTranslation();
  const view = useSessionView();
  const queue = useMemo(() => createResizeQueue(win), [win]);
  const [open, setOpen] = useState(false);
  const [settings, setSettings] = useState<DictationSettings | null>(null);
  const [devices, setDevices] = useState<string[]>([]);
  const expandTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const collapseTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pressedAt = useRef<{ x: number; y: number } | null>(null);

  const loadSettings = useCallback(() => {
    getDictationConfig()
      .then((config) => setSettings(config.settings))
      .catch(() => {});
  }, []);
  useEffect(() => {
    loadSettings();
    const pending = listen('dictation-settings-changed', loadSettings);
    return () => void pending.then((unlisten) => unlisten()).catch(() => {});
  }, [loadSettings]);

  const clear = (timer: typeof expandTimer) => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  };
  const collapseNow = useCallback(() => {
    clear(expandTimer);
    clear(collapseTimer);
    setOpen(false);
    void queue.shrink();
  }, [queue]);

  const onEnter = () => {
    clear(collapseTimer);
    if (open || expandTimer.current) return;
    expandTimer.current = setTimeout(() => {
      expandTimer.current = null;
      void queue.grow();
      setOpen(true);
      invoke<AudioDevice[]>('get_audio_devices')
        .then((list) => setDevices((list ?? []).filter((d) => d.device_type === 'Input').map((d) => d.name)))
        .catch(() => setDevices([]));
      loadSettings();
    }, EXPAND_DELAY_MS);
  };
  const onLeave = () => {
    clear(expandTimer);
    clear(collapseTimer);
    collapseTimer.current = setTimeout(() => {
      collapseTimer.current = null;
      setOpen(false);
      void queue.shrink();
    }, COLLAPSE_DELAY_MS);
  };

  // A session of any kind closes the panel at once.
  useEffect(() => {
    if (view.phase !== 'idle') collapseNow();
  }, [view.phase, collapseNow]);
  useEffect(() => () => {
    clear(expandTimer);
    clear(collapseTimer);
  }, []);

  const onPointerDown = (event: MouseEvent) => {
    pressedAt.current = { x: event.screenX, y: event.screenY };
    collapseNow();
  };
  const onPointerMove = (event: MouseEvent) => {
    const from = pressedAt.current;
    if (!from || isClick(from, { x: event.screenX, y: event.screenY })) return;
    pressedAt.current = null;
    void invoke('plugin:window|start_dragging').catch(() => {});
  };
  const onPointerUp = async (event: MouseEvent) => {
    const from = pressedAt.current;
    pressedAt.current = null;
    if (!from || !isClick(from, { x: event.screenX, y: event.screenY })) return;
    await queue.settled();
    void invoke('dictation_toggle').catch(() => {});
  };

  const change = async (patch: DictationSettings) => {
    try {
      const current = (await getDictationConfig()).settings;
      const merged = { ...current, ...patch };
      setSettings(merged);
      await setDictationSettings(merged);
      await emit('dictation-settings-changed', null);
    } catch (error) {
      console.warn('[dictation-widget] settings update failed:', error);
      loadSettings();
    }
  };

  const mic = typeof settings?.mic_device === 'string' ? settings.mic_device : '';
  const language = typeof settings?.language === 'string' && settings.language ? settings.language : 'en';
  const micChoices = mic && !devices.includes(mic) ? [...devices, mic] : devices;
  const select = 'w-full rounded-md border border-white/10 bg-white/10 px-2 py-1 text-xs text-white';
  return (
    <div data-overlay="dictation-widget" className="pill-root fixed inset-0 select-none" onMouseLeave={onLeave}>
      {open && (
        <div data-widget-panel className="pill-enter pill-capsule absolute bottom-[54px] left-1/2 flex w-[236px] -translate-x-1/2 flex-col gap-2 rounded-2xl p-3 text-white" onMouseEnter={onEnter}>
          <label className="text-[11px] text-white/70">
            {t('dictation.widget.microphone')}
            <select className={select} value={mic} onChange={(e) => void change({ mic_device: e.target.value || null })}>
              <option value="">{t('dictation.widget.defaultMic')}</option>
              {micChoices.map((name) => (
                <option key={name} value={name}>
                  {name}
                </option>
              ))}
            </select>
          </label>
          <label className="text-[11px] text-white/70">
            {t('dictation.widget.language')}
            <select className={select} value={language} onChange={(e) => void change({ language: e.target.value })}>
              {LANGUAGES.map((code) => (
                <option key={code} value={code}>
                  {t(`dictation.widget.lang.${code}`)}
                </option>
              ))}
            </select>
          </label>
          <button
            type="button"
            className="rounded-md bg-white/10 px-2 py-1 text-xs hover:bg-white/20"
            onClick={() => {
              collapseNow();
              void requestNavigation({ target: 'settings' }).then(bringMainForward);
            }}
          >
            {t('dictation.widget.settings')}
          </button>
        </div>
      )}
      <button
        type="button"
        data-widget-button
        title={t('dictation.widget.tooltip')}
        aria-label={t('dictation.widget.tooltip')}
        className="pill-capsule absolute bottom-[6px] left-1/2 flex h-9 w-9 -translate-x-1/2 items-center justify-center rounded-full"
        onMouseEnter={onEnter}
        onMouseDown={onPointerDown}
        onMouseMove={onPointerMove}
        onMouseUp={(e) => void onPointerUp(e)}
      >
        <img src="/velm-cloud.png" alt="" width={22} />
      </button>
    </div>
  );
}
