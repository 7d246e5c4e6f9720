import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../../test/fakeCore';
import { createBridge } from './bridge';
import { emit, emitTo, errorText, invoke, invokeWithTimeout, listen, once, withLocalAiFallback } from './index';
import { FakeCore } from './transports/fake';

describe('invokeWithTimeout', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('rejects when the answer comes after the time-out, and the late answer changes nothing', async () => {
    const core = installFakeCore();
    core.handle('get_recording_state', () => new Promise((done) => setTimeout(() => done({ is_recording: true }), 6000)));
    const outcomes: string[] = [];
    const call = invokeWithTimeout('get_recording_state', {}, 5000).then(
      (value) => outcomes.push(`resolved ${JSON.stringify(value)}`),
      (error: unknown) => outcomes.push(`rejected ${errorText(error)}`),
    );
    await vi.advanceTimersByTimeAsync(5000);
    await call;
    expect(outcomes).toEqual(['rejected get_recording_state timed out after 5000ms']);
    await vi.advanceTimersByTimeAsync(1000);
    expect(outcomes).toEqual(['rejected get_recording_state timed out after 5000ms']);
    expect(core.callsOf('get_recording_state')).toHaveLength(1);
  });

  it('waits 30000 ms unless told otherwise', async () => {
    installFakeCore().handle('stop_recording', () => new Promise(() => {}));
    const call = invokeWithTimeout('stop_recording', { args: { save_path: '' } });
    const settled = vi.fn();
    call.catch(settled);
    await vi.advanceTimersByTimeAsync(29999);
    expect(settled).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(errorText(settled.mock.calls[0][0])).toBe('stop_recording timed out after 30000ms');
  });

  it('passes an answer or a native error through before the time-out and leaves no timer behind', async () => {
    installFakeCore()
      .handle('answers', () => 42)
      .handle('fails', () => {
        throw 'Failed to do it: disk full';
      });
    await expect(invokeWithTimeout('answers', {}, 5000)).resolves.toBe(42);
    await expect(invokeWithTimeout('fails', {}, 5000)).rejects.toBe('Failed to do it: disk full');
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('invoke', () => {
  it('sends camelCase argument objects and rejects with the error value for unknown commands', async () => {
    const core = installFakeCore();
    core.handle('api_get_meeting', (args) => ({ id: args.meetingId }));
    await expect(invoke('api_get_meeting', { meetingId: 'm-1' })).resolves.toEqual({ id: 'm-1' });
    await expect(invoke('no_such_command')).rejects.toBe('Command no_such_command not found');
  });

  it('answers null for a command without a value', async () => {
    installFakeCore().handle('set_something', () => undefined);
    await expect(invoke('set_something')).resolves.toBeNull();
  });
});

describe('withLocalAiFallback', () => {
  it.each([
    ['a "Local AI blocked" text', 'Local AI blocked: the cloud edition uses cloud models', 'fallback'],
    ['an Error with that message', new Error('Local AI blocked'), 'fallback'],
  ])('resolves with the fallback for %s', async (_, failure, expected) => {
    await expect(withLocalAiFallback(Promise.reject(failure), 'fallback')).resolves.toBe(expected);
  });

  it('passes other failures and successes on', async () => {
    await expect(withLocalAiFallback(Promise.reject('Network down'), 'fallback')).rejects.toBe('Network down');
    await expect(withLocalAiFallback(Promise.resolve('value'), 'fallback')).resolves.toBe('value');
  });
});

describe('events', () => {
  it('routes emits to every window and native listeners, or to one labelled window', async () => {
    const core = new FakeCore();
    const main = createBridge(core.window('main'));
    const pill = createBridge(core.window('dictation-pill'));
    const seen: string[] = [];
    await main.listen('dictation-navigate', ({ payload }) => seen.push(`main ${JSON.stringify(payload)}`));
    await pill.listen('dictation-navigate', ({ payload }) => seen.push(`pill ${JSON.stringify(payload)}`));
    core.onEvent('dictation-navigate', (payload, from) => seen.push(`native from ${from} ${JSON.stringify(payload)}`));
    core.onEvent('dictation-navigate', (payload) => seen.push(`native of main ${JSON.stringify(payload)}`), 'main');

    await pill.emit('dictation-navigate', { target: 'settings' });
    await pill.emitTo('main', 'dictation-navigate', { target: 'dictation' });

    expect(seen).toEqual([
      'main {"target":"settings"}',
      'pill {"target":"settings"}',
      'native from dictation-pill {"target":"settings"}',
      'native of main {"target":"settings"}',
      'main {"target":"dictation"}',
      'native of main {"target":"dictation"}',
    ]);
  });

  it('hands the handler event, id and payload, with ids unique per delivery', async () => {
    const core = installFakeCore();
    const deliveries: unknown[] = [];
    await listen('recording-stopped', (delivery) => deliveries.push(delivery));
    core.emit('recording-stopped', { meeting_id: 'm-1' });
    core.emit('recording-stopped', { meeting_id: 'm-2' });
    expect(deliveries).toMatchObject([
      { event: 'recording-stopped', payload: { meeting_id: 'm-1' } },
      { event: 'recording-stopped', payload: { meeting_id: 'm-2' } },
    ]);
    const [first, second] = deliveries as { id: number }[];
    expect(first.id).not.toBe(second.id);
  });

  it('once unsubscribes before its handler runs, and unlisten stops deliveries', async () => {
    const core = installFakeCore();
    const calls: string[] = [];
    await once('summary-completed', () => {
      calls.push('once');
      core.emit('summary-completed', null); // re-entrant delivery must not reach it again
    });
    const unlisten = await listen('summary-completed', () => calls.push('listen'));
    core.emit('summary-completed', null);
    unlisten();
    core.emit('summary-completed', null);
    expect(calls).toEqual(['once', 'listen', 'listen']);
  });

  it('keeps delivering to the other handlers when one throws', async () => {
    const core = installFakeCore();
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const reached = vi.fn();
    await listen('notification-stored', () => {
      throw new Error('broken handler');
    });
    await listen('notification-stored', reached);
    core.emit('notification-stored', { unread_count: 2 });
    expect(reached).toHaveBeenCalledOnce();
    expect(consoleError).toHaveBeenCalled();
  });

  it('emit and emitTo reach the core from the installed bridge', async () => {
    const core = installFakeCore();
    const native = vi.fn();
    core.onEvent('meeting-title-updated', native);
    await emit('meeting-title-updated', { meeting_id: 'm-1', title: 'Weekly' });
    await emitTo('dictation-widget', 'dictation-settings-changed');
    expect(native).toHaveBeenCalledWith({ meeting_id: 'm-1', title: 'Weekly' }, 'main');
  });
});

describe('errorText', () => {
  it.each([
    [new Error('Failed to load meetings'), 'Failed to load meetings'],
    ['Failed to stop recording: not recording', 'Failed to stop recording: not recording'],
    [404, '404'],
    [{ code: 'PROXY_NOT_CONFIGURED' }, '{"code":"PROXY_NOT_CONFIGURED"}'],
    [null, 'null'],
  ])('turns %o into text', (error, expected) => {
    expect(errorText(error)).toBe(expected);
  });
});
