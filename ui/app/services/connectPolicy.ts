// The host's content policy lets the page connect to itself and to any
// address the GitHub connection could be pointed at. At start the page
// narrows that to the one address it is configured with for this run: a
// policy added by the document can only take permissions away, so a script
// that got in later cannot widen it again. A change of the address takes
// effect at the next start.
import { configuredApiBase, githubApiBase } from './github';

/** The connection rule for the API at `base`: the app itself and the base's origin. */
export function connectionPolicy(base: string): string {
  return `connect-src 'self' ${new URL(base).origin}`;
}

/** Adds the narrowed rule when the page runs in the editor's own window. */
export function narrowConnections(doc: Document = document): void {
  if (doc.location?.protocol !== 'vellix:') return;
  const meta = doc.createElement('meta');
  meta.httpEquiv = 'Content-Security-Policy';
  meta.content = connectionPolicy(githubApiBase(configuredApiBase()));
  doc.head.append(meta);
}
