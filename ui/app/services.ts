// The page's long-lived services, as the views and the other services reach them. Nothing here
// builds one: the composition root (main.tsx) builds and wires them all, then provides them here
// before the first view renders.
import type { DiskSync } from './diskSync';
import type { Documents } from './documents';
import type { Journal } from './recovery';

export interface Services {
  documents: Documents;
  diskSync: DiskSync;
  journal: Journal;
}

export let documents: Documents;
export let diskSync: DiskSync;
export let journal: Journal;

/** Called by the composition root, and by tests that wire a page of their own. */
export function provideServices(services: Services): void {
  ({ documents, diskSync, journal } = services);
}
