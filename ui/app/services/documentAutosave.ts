// Autosave: the active tab is written 450 ms after its record last changed, while autosave is on.
import { isChangedOnDisk } from './diskSync';
import type { DocumentDeps } from './documentDeps';
import type { WriteTracker } from './documentSave';
import type { DocumentText } from './documentText';
import * as host from '../base/hostClient';
import { afterSuccessfulSave } from './saveNotices';
import { activeTab, isDirty, type EditorTab, type UiStore } from '../state/store';

export const AUTOSAVE_DELAY_MS = 450;

export function createAutosave(deps: DocumentDeps, text: DocumentText, writes: WriteTracker) {
  const state = () => deps.store.getState();
  const findTab = (tabId: string) => state().tabs.find((tab) => tab.id === tabId);
  const showBanner = (bannerMessage: string) => deps.page.getState().showBanner(bannerMessage);
  const { flushContentUpdate, takeText } = text;
  const { currentId, beginWrite, endWrite } = writes;

  async function autosaveTab(tab: EditorTab): Promise<void> {
    const current = findTab(tab.id);
    if (!current || !current.path || !isDirty(current)) return;
    const { text, version } = takeText(current.id);
    beginWrite(current.id);
    try {
      await deps.writeFile(current.path, text);
    } catch (error) {
      const id = currentId(current.id);
      endWrite(id, id);
      if (isChangedOnDisk(error) && deps.onAutosaveConflict) {
        deps.onAutosaveConflict(id);
        return;
      }
      // The tab stays dirty; the next change tries again.
      showBanner(`Could not save ${current.name}: ${host.errorText(error)}`);
      return;
    }
    const id = currentId(current.id);
    flushContentUpdate();
    state().markTabSaved(id, version);
    endWrite(id, id);
    afterSuccessfulSave(deps.page, current.name, current.path);
  }

  /** Writes the active tab 450 ms after its record last changed, while autosave is on. */
  function startAutosave(): () => void {
    let timer: ReturnType<typeof setTimeout> | null = null;
    let seenTab: EditorTab | null | undefined;
    let seenAutosave: boolean | undefined;
    const check = (current: UiStore) => {
      const tab = activeTab(current);
      const on = current.settings.autosave;
      if (tab === seenTab && on === seenAutosave) return;
      seenTab = tab;
      seenAutosave = on;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      if (on && tab && tab.path && isDirty(tab)) {
        timer = setTimeout(() => {
          timer = null;
          void autosaveTab(tab);
        }, AUTOSAVE_DELAY_MS);
      }
    };
    check(state());
    const unsubscribe = deps.store.subscribe(check);
    return () => {
      unsubscribe();
      if (timer !== null) clearTimeout(timer);
    };
  }

  return { autosaveTab, startAutosave };
}
