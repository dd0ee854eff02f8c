import { describe, expect, it } from 'vitest';
import { zoomIn, zoomOut, zoomShown } from '../../app/base/zoom';

describe('zoom steps', () => {
  // A remembered value comes from a file anyone may edit: it need not be a step, nor sensible.
  it.each([
    ['a step', 100, 110, 90, 100],
    ['between steps, to the steps around it', 105, 110, 100, 105],
    ['at the largest, no further in', 200, 200, 175, 200],
    ['at the smallest, no further out', 50, 67, 50, 50],
    ['above the range, shown as the largest', 400, 200, 175, 200],
    ['below the range, shown as the smallest', 10, 67, 50, 50],
    ['zero, shown as 100', 0, 110, 90, 100],
    ['not a number, shown as 100', Number.NaN, 110, 90, 100],
  ])('%s (%d)', (_, percent, into, out, shown) => {
    expect([zoomIn(percent), zoomOut(percent), zoomShown(percent)]).toEqual([into, out, shown]);
  });
});
