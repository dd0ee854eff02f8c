// The editor's font choices as font-family lists. The default face is bundled
// with the page; every other choice is tried by its own name first, then by
// faces a Linux system commonly has in its place, all resolved by the web
// view through fontconfig, and the bundled face last, so that a choice the
// system lacks still renders in a real monospace face.

/** The face served from the page's own assets. */
export const BUNDLED_FACE = 'JetBrains Mono';

// Stand-ins that fontconfig may find for faces of other systems; the first one installed wins.
const STAND_INS = new Map<string, readonly string[]>([
  ['SF Mono', ['Noto Sans Mono', 'DejaVu Sans Mono']],
  // Menlo is drawn from Bitstream Vera Sans Mono, as DejaVu Sans Mono is.
  ['Menlo', ['DejaVu Sans Mono', 'Bitstream Vera Sans Mono']],
  ['Monaco', ['Liberation Mono', 'DejaVu Sans Mono']],
  ['Fira Code', ['Fira Mono']],
  ['Cascadia Code', ['Cascadia Mono']],
  ['Consolas', ['Inconsolata', 'Liberation Mono']],
  // The system's own monospace face, as fontconfig configures it.
  ['ui-monospace', ['monospace']],
]);

const GENERIC = new Set(['monospace', 'ui-monospace', 'serif', 'sans-serif', 'system-ui']);

function cssFamily(name: string): string {
  return GENERIC.has(name) ? name : `"${name.replace(/["\\]/g, '\\$&')}"`;
}

/** The CSS font-family list for a chosen face. */
export function fontStack(choice: string): string {
  const names = [choice.trim(), ...(STAND_INS.get(choice.trim()) ?? []), BUNDLED_FACE, 'monospace'].filter(Boolean);
  return [...new Set(names)].map(cssFamily).join(', ');
}
