// The settings record's life in the page: the start-up load merged over the
// defaults, the restore of the remembered workspace, and the save 200 ms after
// the last change. The record saved is a projection of the store: its settings
// with the open folder, which the workspace owns.
//
// A settings file that exists but cannot be read is never replaced by the
// defaults behind the user's back: after such a load, saving is held back
// until the user changes a preference (scheme, font, sizes, zoom, word wrap,
// autosave, fallback encoding or the GitHub connection). Until then the file on disk, and the
// GitHub token kept for it in the credential store, stay exactly as they were,
// so a file broken by a hand edit can still be mended. Recent files and the
// open folder alone do not lift the hold.
//
// Nothing here fails silently: the reason a file could not be read is shown
// in the error banner at start, the save that replaces it names the copy the
// host kept of it, and a save that fails says so.
import type { StoreApi } from 'zustand/vanilla';
import { errorText, loadSettings } from '../base/hostClient';
import type { PageStore } from '../state/pageState';
import { markAgain } from '../base/performanceMarks';
import { withoutWorkspace, type UiStore } from '../state/store';
import { defaultSettings, mergeLoadedSettings, type AppSettings, type PageSettings } from '../base/settingsModel';

export const SETTINGS_SAVE_DELAY_MS = 200;

export async function restoreSettings(load: () => Promise<unknown> = loadSettings): Promise<AppSettings> {
  try {
    return mergeLoadedSettings(await load());
  } catch {
    return defaultSettings();
  }
}

/** The part of the record the user sets by hand, as opposed to what the page remembers for them. */
export function samePreferences(a: AppSettings, b: AppSettings): boolean {
  return (
    a.theme === b.theme &&
    a.fontFamily === b.fontFamily &&
    a.fontSize === b.fontSize &&
    a.tabSize === b.tabSize &&
    a.wordWrap === b.wordWrap &&
    a.autosave === b.autosave &&
    a.zoom === b.zoom &&
    a.fallbackEncoding === b.fallbackEncoding &&
    a.github.connected === b.github.connected &&
    a.github.token === b.github.token &&
    a.github.username === b.github.username
  );
}

/** The record to save: the page's settings with the open folder, which the workspace owns. */
export function settingsRecord(state: { settings: PageSettings; workspace: AppSettings['workspace'] }): AppSettings {
  const { rootPath, expandedNodes } = state.workspace;
  return { ...state.settings, workspace: { rootPath, expandedNodes } };
}

export interface SettingsSyncDeps {
  store: StoreApi<UiStore>;
  page: StoreApi<PageStore>;
  load: () => Promise<unknown>;
  /** Resolves with the path of the copy kept of an unreadable file when the save replaced one. */
  save: (settings: AppSettings) => Promise<string | null | void>;
  restoreWorkspace: (rootPath: string, expandedNodes: string[]) => Promise<void>;
  /** Without a host there is no file to report on; the defaults are used quietly. */
  hostAvailable?: () => boolean;
}

export const settingsUnreadableMessage = (reason: string) =>
  `Could not read settings, so the defaults are in use: ${reason}`;
export const settingsKeptMessage = (path: string) => `The settings file that could not be read was kept as ${path}`;
export const settingsSaveFailedMessage = (reason: string) => `Could not save settings: ${reason}`;

export function createSettingsSync(deps: SettingsSyncDeps) {
  const ui = () => deps.store.getState();
  const loaded = () => deps.page.getState().settingsLoaded;

  let timer: ReturnType<typeof setTimeout> | null = null;
  // The record as loaded when the settings file could not be read; saves wait
  // until the preferences differ from it.
  let heldBackFrom: AppSettings | null = null;
  // The remembered folder while it is being listed again.
  let restoring: AppSettings['workspace'] | null = null;
  let started = false;

  const showBanner = (bannerMessage: string) => deps.page.getState().showBanner(bannerMessage);

  /** Hands the record to the host; nobody waits for it. A failure, or a copy kept, goes to the banner. */
  function persistSettings(record: AppSettings): Promise<void> {
    return deps.save(record).then(
      (kept) => {
        if (typeof kept === 'string' && kept) showBanner(settingsKeptMessage(kept));
      },
      (error) => showBanner(settingsSaveFailedMessage(errorText(error))),
    );
  }

  function schedule(record: AppSettings): void {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      // Marks for start-up measurements and tests, which cannot see the page's timers.
      if (heldBackFrom !== null) {
        if (samePreferences(record, heldBackFrom)) {
          markAgain('vellix:settings-save-held-back');
          return;
        }
        heldBackFrom = null;
      }
      void persistSettings(record).then(() => markAgain('vellix:settings-saved'));
    }, SETTINGS_SAVE_DELAY_MS);
  }

  // What the last record scheduled was projected from; a change of anything else (the active tab,
  // the cursor) saves nothing.
  let projected: { settings: PageSettings; rootPath: string | null; expandedNodes: readonly string[] } | null = null;

  function sync(): void {
    if (!loaded()) return;
    const { settings, workspace } = ui();
    // While the remembered folder is listed again, the record keeps it, so that no save in between forgets it.
    const folder = restoring ?? workspace;
    if (
      projected !== null &&
      projected.settings === settings &&
      projected.rootPath === folder.rootPath &&
      projected.expandedNodes === folder.expandedNodes
    ) {
      return;
    }
    projected = { settings, rootPath: folder.rootPath, expandedNodes: folder.expandedNodes };
    schedule(settingsRecord({ settings, workspace: folder }));
  }

  /** Watches the store and saves its projection 200 ms after the last change. Returns the function that stops it. */
  function start(): () => void {
    started = true;
    const unsubscribe = deps.store.subscribe(sync);
    return () => {
      started = false;
      unsubscribe();
      if (timer !== null) clearTimeout(timer);
      timer = null;
    };
  }

  /** The start-up load: settings into the store, the remembered workspace listed again. */
  async function loadAtStart(): Promise<void> {
    let settings: AppSettings;
    try {
      settings = mergeLoadedSettings(await deps.load());
    } catch (error) {
      settings = defaultSettings();
      heldBackFrom = settings;
      if (deps.hostAvailable?.() ?? true) showBanner(settingsUnreadableMessage(errorText(error)));
    }
    ui().setSettings(withoutWorkspace(settings));
    const { rootPath, expandedNodes } = settings.workspace;
    if (rootPath) {
      restoring = settings.workspace;
      void deps.restoreWorkspace(rootPath, expandedNodes).finally(() => {
        restoring = null;
        if (started) sync();
      });
    }
    deps.page.getState().markSettingsLoaded();
    performance.mark('vellix:settings-loaded');
    sync();
  }

  return { start, loadAtStart, persistSettings };
}
