/**
 * A performance mark made again and again (each settings save, each start of a worker) keeps
 * only its latest, so that the page's timeline does not grow all session.
 */
export function markAgain(name: string): void {
  performance.clearMarks(name);
  performance.mark(name);
}
