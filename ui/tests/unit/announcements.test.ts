import { describe, expect, it } from 'vitest';
import { recoveryMessage } from '../../app/services/recovery';
import { bannerRole } from '../../app/services/saveNotices';

describe('how the banner is announced', () => {
  it.each([
    // What came back is told politely; what was lost, and every failure, interrupts.
    { message: recoveryMessage(2, 0)!, role: 'status' },
    { message: recoveryMessage(1, 0)!, role: 'status' },
    { message: recoveryMessage(1, 1)!, role: 'alert' },
    { message: recoveryMessage(0, 1)!, role: 'alert' },
    { message: 'Could not save notes.md: Permission denied', role: 'alert' },
    { message: 'Use a file/folder name without slashes.', role: 'alert' },
  ])('$message', ({ message, role }) => {
    expect(bannerRole(message)).toBe(role);
  });
});
