// Matches of the find-in-current-file query in the active document.

export interface InlineMatch {
  line: number;
  column: number;
  preview: string;
  filePath: string;
}

export const INLINE_MATCH_LIMIT = 80;
export const INLINE_MATCHES_SHOWN = 8;

/** The first occurrence per line, case-insensitive, at most 80 lines. */
export function findInlineMatches(content: string, query: string, filePath: string): InlineMatch[] {
  if (query.trim() === '') return [];
  const needle = query.toLowerCase();
  const matches: InlineMatch[] = [];
  const lines = content.split('\n');
  for (let i = 0; i < lines.length && matches.length < INLINE_MATCH_LIMIT; i++) {
    const at = lines[i].toLowerCase().indexOf(needle);
    if (at >= 0) matches.push({ line: i + 1, column: at + 1, preview: lines[i].trim(), filePath });
  }
  return matches;
}
