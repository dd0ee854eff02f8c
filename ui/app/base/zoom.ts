// The page's zoom: the steps Zoom In and Zoom Out walk, and the factor a remembered value gives.

/** Zoom levels in percent, as browsers step them. */
export const ZOOM_STEPS = [50, 67, 80, 90, 100, 110, 125, 150, 175, 200] as const;
export const DEFAULT_ZOOM = 100;

const MIN = ZOOM_STEPS[0];
const MAX = ZOOM_STEPS[ZOOM_STEPS.length - 1];

/** The zoom shown for a remembered value: within the steps' range; 100 for a value that is no number of percent. */
export function zoomShown(percent: number): number {
  if (!Number.isFinite(percent) || percent <= 0) return DEFAULT_ZOOM;
  return Math.min(MAX, Math.max(MIN, percent));
}

/** The next step above the zoom shown, or the largest. A value between steps goes to the step above it. */
export function zoomIn(percent: number): number {
  const shown = zoomShown(percent);
  return ZOOM_STEPS.find((step) => step > shown) ?? MAX;
}

/** The next step below the zoom shown, or the smallest. */
export function zoomOut(percent: number): number {
  const shown = zoomShown(percent);
  return [...ZOOM_STEPS].reverse().find((step) => step < shown) ?? MIN;
}
