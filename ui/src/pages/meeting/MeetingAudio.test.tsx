import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeCore } from '../../test/fakeCore';
import { renderInEnglish } from '../../test/withI18n';
import { MeetingAudio } from './MeetingAudio';

const FOLDER = '/rec/Launch review_2026-01-01_10-00/';
const ASSET = 'velmaris-asset://localhost/rec/Launch%20review_2026-01-01_10-00/audio.mp4';
const UNPLAYABLE = "The recording's audio could not be played";

describe('MeetingAudio', () => {
  const blobUrls = URL as unknown as { createObjectURL?: unknown; revokeObjectURL?: unknown };
  const original = { create: blobUrls.createObjectURL, revoke: blobUrls.revokeObjectURL };
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    blobUrls.createObjectURL = original.create;
    blobUrls.revokeObjectURL = original.revoke;
  });

  it("reads the folder's audio.mp4 through the asset scheme and plays it from a blob", async () => {
    const fetched = vi.fn(async () => new Response(new Blob(['mp4'], { type: 'audio/mp4' })));
    vi.stubGlobal('fetch', fetched);
    const createObjectURL = vi.fn(() => 'blob:velmaris-app://localhost/1');
    blobUrls.createObjectURL = createObjectURL;
    blobUrls.revokeObjectURL = vi.fn();
    renderInEnglish(<MeetingAudio folder={FOLDER} />);
    const player = screen.getByLabelText('Meeting recording');
    await waitFor(() => expect(player.getAttribute('src')).toBe('blob:velmaris-app://localhost/1'));
    expect(fetched).toHaveBeenCalledWith(ASSET);
    expect(screen.queryByText(UNPLAYABLE)).toBeNull();
    fireEvent.error(player);
    expect(screen.getByText(UNPLAYABLE)).toBeTruthy();
  });

  it('says so when the recording cannot be read', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('', { status: 403 })));
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    renderInEnglish(<MeetingAudio folder={FOLDER} />);
    expect(await screen.findByText(UNPLAYABLE)).toBeTruthy();
  });

  it('waits for the core to save a recording that is being stopped', async () => {
    const core = installFakeCore();
    vi.stubGlobal('fetch', vi.fn(async () => new Response(new Blob(['mp4']))));
    blobUrls.createObjectURL = vi.fn(() => 'blob:velmaris-app://localhost/2');
    blobUrls.revokeObjectURL = vi.fn();
    renderInEnglish(<MeetingAudio folder={FOLDER} awaitSave />);
    await new Promise((done) => setTimeout(done, 20));
    expect(screen.queryByLabelText('Meeting recording')).toBeNull();
    core.emit('recording-saved', { meeting_folder: '/rec/Another_2026-01-01_11-00' });
    await new Promise((done) => setTimeout(done, 20));
    expect(screen.queryByLabelText('Meeting recording')).toBeNull();
    core.emit('recording-saved', { meeting_folder: FOLDER.replace(/\/$/, '') });
    await waitFor(() => expect(screen.getByLabelText('Meeting recording').getAttribute('src')).toBe('blob:velmaris-app://localhost/2'));
  });
});
