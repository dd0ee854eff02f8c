// Words that name parts of the desktop the page runs on. The host's web view reports its system
// in the user agent; a Mac build says "Finder", every other system its generic words.

export type DesktopFamily = 'macos' | 'linux';

export function desktopFamily(userAgent: string): DesktopFamily {
  return /\bMac OS X\b|\bMacintosh\b/.test(userAgent) ? 'macos' : 'linux';
}

const REVEAL_LABEL: Record<DesktopFamily, string> = {
  macos: 'Reveal in Finder',
  linux: 'Show in Files',
};

/** The label of the action that shows a file in the system's file manager. */
export function revealLabel(family: DesktopFamily = desktopFamily(globalThis.navigator?.userAgent ?? '')): string {
  return REVEAL_LABEL[family];
}
