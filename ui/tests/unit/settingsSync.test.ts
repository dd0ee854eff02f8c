import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPageStore } from '../../app/state/pageState';
import { createUiStore, withoutWorkspace } from '../../app/state/store';
import { defaultSettings, withRecentFile, type AppSettings } from '../../app/base/settingsModel';
import { createSettingsSync, restoreSettings } from '../../app/services/settingsSync';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function syncHarness(
  load: () => Promise<unknown>,
  restore?: (root: string, expanded: string[]) => Promise<void>,
  hostAvailable?: () => boolean,
) {
  const store = createUiStore();
  const page = createPageStore();
  const saved: AppSettings[] = [];
  const save = vi.fn(async (settings: AppSettings): Promise<string | null> => {
    saved.push(settings);
    return null;
  });
  const restoreWorkspace = vi.fn(
    restore ??
      (async (root: string, expanded: string[]) =>
        store.getState().updateWorkspaceState(root, expanded.length ? expanded : [root])),
  );
  const sync = createSettingsSync({ store, page, load, save, restoreWorkspace, hostAvailable });
  sync.start();
  const change = (patch: Partial<AppSettings>) =>
    store.getState().setSettings({ ...store.getState().settings, ...patch });
  const banner = () => page.getState().bannerMessage;
  return {
    store,
    page,
    saved,
    save,
    restoreWorkspace,
    sync,
    change,
    banner,
    settings: () => store.getState().settings,
  };
}

describe('start-up load', () => {
  it.each([
    { name: 'a legacy theme', loaded: { ...defaultSettings(), theme: 'sublime' }, expected: { theme: 'ember' } },
    {
      name: 'a partial record',
      loaded: { fontSize: 18, github: null },
      expected: { fontSize: 18, github: defaultSettings().github },
    },
    { name: 'an unknown theme kept', loaded: { theme: 'solar' }, expected: { theme: 'solar' } },
    {
      name: 'a record from before the fallback encoding',
      loaded: {
        ...Object.fromEntries(Object.entries(defaultSettings()).filter(([key]) => key !== 'fallbackEncoding')),
        zoom: 125,
      },
      expected: { fallbackEncoding: '', zoom: 125 },
    },
    {
      name: 'a fallback encoding',
      loaded: { fallbackEncoding: 'windows-1251' },
      expected: { fallbackEncoding: 'windows-1251' },
    },
  ])('merges $name over the defaults', async ({ loaded, expected }) => {
    expect(await restoreSettings(async () => loaded)).toMatchObject(expected);
  });

  it('falls back to the defaults on any failure', async () => {
    expect(await restoreSettings(async () => Promise.reject('expected value at line 1 column 1'))).toEqual(
      defaultSettings(),
    );
  });

  it('saves the merged record once loaded, then 200 ms after the last of three changes, with the third record', async () => {
    const h = syncHarness(async () => ({ ...defaultSettings(), theme: 'midnight' }));
    h.change({ fontSize: 30 }); // before the load finished: neither saved nor kept
    await h.sync.loadAtStart();
    expect(h.page.getState().settingsLoaded).toBe(true);
    vi.advanceTimersByTime(200);
    expect(h.saved).toEqual([{ ...defaultSettings(), theme: 'ember' }]);

    h.change({ fontSize: 15 });
    vi.advanceTimersByTime(100);
    h.change({ fontSize: 16 });
    vi.advanceTimersByTime(100);
    h.change({ fontSize: 17 });
    vi.advanceTimersByTime(199);
    expect(h.saved).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(h.saved).toHaveLength(2);
    expect(h.saved[1].fontSize).toBe(17);
    expect(h.saved[1]).toEqual({ ...h.settings(), workspace: { rootPath: null, expandedNodes: [] } });
  });

  it('a failed save is shown in the banner and the next change saves again', async () => {
    const h = syncHarness(async () => defaultSettings());
    await h.sync.loadAtStart();
    h.save.mockRejectedValueOnce('No space left on device (os error 28)');
    await vi.advanceTimersByTimeAsync(200);
    expect(h.banner()).toBe('Could not save settings: No space left on device (os error 28)');
    h.change({ tabSize: 4 });
    await vi.advanceTimersByTimeAsync(200);
    expect(h.save).toHaveBeenCalledTimes(2);
    expect(h.saved.at(-1)?.tabSize).toBe(4);
  });
});

describe('the open folder in the saved record', () => {
  it('expanding a folder is saved 200 ms later, the page settings keeping no copy of it', async () => {
    const workspace = { rootPath: '/w', expandedNodes: ['/w'] };
    const h = syncHarness(async () => ({ ...defaultSettings(), workspace }));
    await h.sync.loadAtStart();
    await vi.advanceTimersByTimeAsync(200);
    h.store.getState().toggleNode('/w/src');
    expect(h.settings()).not.toHaveProperty('workspace');
    await vi.advanceTimersByTimeAsync(200);
    expect(h.saved.at(-1)?.workspace.expandedNodes).toEqual(['/w', '/w/src']);
  });

  it('waits for the restore, so no save forgets the remembered folder', async () => {
    let finish!: () => void;
    const h = syncHarness(
      async () => ({ ...defaultSettings(), workspace: { rootPath: '/w', expandedNodes: ['/w', '/w/a'] } }),
      (root, expanded) =>
        new Promise<void>((resolve) => {
          finish = () => {
            h.store.getState().updateWorkspaceState(root, expanded);
            resolve();
          };
        }),
    );
    await h.sync.loadAtStart();
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.saved.map((s) => s.workspace.rootPath)).toEqual(['/w']);
    finish();
    await vi.advanceTimersByTimeAsync(200);
    expect(h.saved.at(-1)?.workspace).toEqual({ rootPath: '/w', expandedNodes: ['/w', '/w/a'] });
  });

  it('a failed restore clears the remembered folder', async () => {
    const h = syncHarness(
      async () => ({ ...defaultSettings(), workspace: { rootPath: '/gone', expandedNodes: [] } }),
      async () => {},
    );
    await h.sync.loadAtStart();
    await vi.advanceTimersByTimeAsync(200);
    expect(h.saved.at(-1)?.workspace).toEqual({ rootPath: null, expandedNodes: [] });
  });
});

describe('a settings file that cannot be read', () => {
  it.each([
    {
      name: "the host's reason",
      reason: 'duplicate field `theme` at line 3 column 9',
      host: true,
      banner: 'Could not read settings, so the defaults are in use: duplicate field `theme` at line 3 column 9',
    },
    {
      name: 'an OS error',
      reason: 'Permission denied (os error 13)',
      host: true,
      banner: 'Could not read settings, so the defaults are in use: Permission denied (os error 13)',
    },
    { name: 'nothing without a host', reason: new TypeError('no bridge'), host: false, banner: null },
  ])('shows $name in the banner at start', async ({ reason, host, banner }) => {
    const h = syncHarness(
      () => Promise.reject(reason),
      undefined,
      () => host,
    );
    await h.sync.loadAtStart();
    expect(h.banner()).toBe(banner);
  });

  it('says where the host kept the unreadable file when a save replaces it', async () => {
    const h = syncHarness(() => Promise.reject('EOF while parsing'));
    await h.sync.loadAtStart();
    h.page.setState({ bannerMessage: null }); // the user closed the first message
    h.save.mockResolvedValueOnce('/home/u/.config/vellix/settings-unreadable-1700000000000.json');
    h.change({ theme: 'paper' });
    await vi.advanceTimersByTimeAsync(200);
    expect(h.banner()).toBe(
      'The settings file that could not be read was kept as /home/u/.config/vellix/settings-unreadable-1700000000000.json',
    );
    // Later saves keep no copy and leave the banner alone.
    h.page.setState({ bannerMessage: null });
    h.change({ theme: 'ember' });
    await vi.advanceTimersByTimeAsync(200);
    expect(h.banner()).toBeNull();
  });

  it('is not overwritten until the user changes a preference', async () => {
    const h = syncHarness(() => Promise.reject('duplicate field `theme` at line 3 column 9'));
    await h.sync.loadAtStart();
    expect(h.settings()).toEqual(withoutWorkspace(defaultSettings()));
    await vi.advanceTimersByTimeAsync(1000);
    // Remembered state alone does not replace the file.
    h.store.getState().setSettings(withRecentFile(h.settings(), '/w/a.ts'));
    h.store.getState().updateWorkspaceState('/w', ['/w']);
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.save).not.toHaveBeenCalled();

    h.change({ theme: 'paper' });
    await vi.advanceTimersByTimeAsync(200);
    expect(h.saved).toHaveLength(1);
    expect(h.saved[0]).toMatchObject({ theme: 'paper', recentFiles: ['/w/a.ts'], workspace: { rootPath: '/w' } });
    // Once lifted, the hold stays lifted.
    h.change({ theme: 'ember' });
    await vi.advanceTimersByTimeAsync(200);
    expect(h.saved).toHaveLength(2);
  });

  it('choosing a fallback encoding is a preference, so it replaces the file', async () => {
    const h = syncHarness(() => Promise.reject('EOF while parsing'));
    await h.sync.loadAtStart();
    h.change({ fallbackEncoding: 'Shift_JIS' });
    await vi.advanceTimersByTimeAsync(200);
    expect(h.saved.map((s) => s.fallbackEncoding)).toEqual(['Shift_JIS']);
  });

  it('a change undone within the 200 ms keeps the file as it was', async () => {
    const h = syncHarness(() => Promise.reject('EOF while parsing'));
    await h.sync.loadAtStart();
    h.change({ autosave: true });
    await vi.advanceTimersByTimeAsync(50);
    h.change({ autosave: false });
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.save).not.toHaveBeenCalled();
  });
});
