// Loading the settings at start: the record from the host merged over the
// page defaults, or the defaults alone when anything fails.
import { defaultSettings, mergeLoadedSettings, type AppSettings } from './settingsModel';
import { loadSettings } from '../app/hostClient';
import { pageStore } from '../app/pageState';
import { uiStore } from '../app/store';
import { restoreWorkspace } from '../app/workspace';

export async function restoreSettings(load: () => Promise<unknown> = loadSettings): Promise<AppSettings> {
  try {
    return mergeLoadedSettings(await load());
  } catch {
    return defaultSettings();
  }
}

/** The start-up load: settings into the store, the remembered workspace listed again. */
export async function loadSettingsAtStart(): Promise<void> {
  const settings = await restoreSettings();
  uiStore.getState().setSettings(settings);
  const { rootPath, expandedNodes } = settings.workspace;
  if (rootPath) void restoreWorkspace(rootPath, expandedNodes);
  pageStore.setState({ settingsLoaded: true });
}
