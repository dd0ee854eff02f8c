// The icon kind of a file name, shown as up to three letters coloured by kind.

export function fileIconKind(name: string): string {
  const lower = name.toLowerCase();
  if (lower === 'dockerfile' || lower === 'makefile') return lower;
  const dot = lower.lastIndexOf('.');
  if (dot <= 0 || dot === lower.length - 1) return 'file';
  const kind = lower.slice(dot + 1).replace(/[^a-z0-9]/g, '');
  return kind || 'file';
}
