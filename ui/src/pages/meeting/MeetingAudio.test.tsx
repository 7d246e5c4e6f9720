import { fireEvent, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { renderInEnglish } from '../../test/withI18n';
import { MeetingAudio } from './MeetingAudio';

describe('MeetingAudio', () => {
  it("plays the folder's audio.mp4 through the asset scheme and says so when it cannot", () => {
    renderInEnglish(<MeetingAudio folder="/rec/Launch review_2026-01-01_10-00/" />);
    const player = screen.getByLabelText('Meeting recording');
    expect(player.getAttribute('src')).toBe('velmaris-asset://localhost/rec/Launch%20review_2026-01-01_10-00/audio.mp4');
    expect(screen.queryByText("The recording's audio could not be played")).toBeNull();
    fireEvent.error(player);
    expect(screen.getByText("The recording's audio could not be played")).toBeTruthy();
  });
});
