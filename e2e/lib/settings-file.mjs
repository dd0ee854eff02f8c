// Writes a settings file in the exact layout the host writes, to seed a start-up.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

export function seedSettings(folders, overrides = {}) {
  const record = {
    theme: 'ember',
    fontFamily: 'JetBrains Mono',
    fontSize: 14,
    tabSize: 2,
    wordWrap: 'off',
    autosave: false,
    github: { connected: false, token: '', username: '' },
    workspace: { rootPath: null, expandedNodes: [] },
    recentFiles: [],
    recentFolders: [],
    ...overrides,
  };
  const folder = join(folders.config, 'com.kestrow.tessary');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'settings.json'), JSON.stringify(record, null, 2));
  return join(folder, 'settings.json');
}
