// The desktop's appearance as the web view reports it: WebKitGTK passes GTK's dark preference (which
// the host sets from the desktop portal) as prefers-color-scheme, and GTK's HighContrast theme as
// prefers-contrast. Both change while the page runs.
import { useSyncExternalStore } from 'react';

export interface SystemAppearance {
  dark: boolean;
  highContrast: boolean;
}

const DARK = '(prefers-color-scheme: dark)';
const MORE_CONTRAST = '(prefers-contrast: more)';

const query = (text: string): MediaQueryList | null => (typeof matchMedia === 'function' ? matchMedia(text) : null);

let current: SystemAppearance | null = null;

function read(): SystemAppearance {
  return { dark: query(DARK)?.matches ?? false, highContrast: query(MORE_CONTRAST)?.matches ?? false };
}

/** The appearance now; the same object until it changes, as useSyncExternalStore needs. */
export function systemAppearance(): SystemAppearance {
  const now = read();
  if (!current || current.dark !== now.dark || current.highContrast !== now.highContrast) current = now;
  return current;
}

function subscribe(onChange: () => void): () => void {
  const lists = [query(DARK), query(MORE_CONTRAST)].filter((list): list is MediaQueryList => list !== null);
  for (const list of lists) list.addEventListener('change', onChange);
  return () => {
    for (const list of lists) list.removeEventListener('change', onChange);
  };
}

/** The appearance, re-rendering the caller when the desktop changes it. */
export function useSystemAppearance(): SystemAppearance {
  return useSyncExternalStore(subscribe, systemAppearance, systemAppearance);
}
