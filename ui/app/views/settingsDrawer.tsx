// The settings drawer: colour scheme, font, sizes, word wrap, the fallback encoding,
// autosave and the GitHub connection. Every control writes the whole record at once; the save
// follows 200 ms later (settingsSync.ts).
import { useEffect, useRef } from 'react';
import { useFocusTrap } from '../base/focusTrap';
import { uiStore, useUi } from '../state/store';
import { setGitHubStatusSink } from '../services/workbench';
import type { PageSettings } from '../base/settingsModel';
import { github } from '../services/services';
import { githubUiStore, useGitHubUi } from '../services/github';
import { COMMON_ENCODINGS } from '../state/documentFormat';

// The palette's "Connect GitHub" sets the status line through the workbench.
setGitHubStatusSink((statusMessage) => githubUiStore.getState().setGitHubStatus(statusMessage));

export const FONT_FACES = [
  'JetBrains Mono',
  'SF Mono',
  'Menlo',
  'Monaco',
  'Fira Code',
  'Cascadia Code',
  'Source Code Pro',
  'IBM Plex Mono',
  'Consolas',
  'ui-monospace',
];

export const SCHEMES = [
  { id: 'ember', title: 'Ember Dark', description: 'Warm dark scheme for focused editing' },
  { id: 'paper', title: 'Breakers / Light', description: 'Soft light scheme for bright rooms' },
  { id: 'system', title: 'System', description: 'Light or dark as the desktop prefers' },
];

export const FONT_SIZE_RANGE = { min: 12, max: 24 };
export const TAB_SIZE_RANGE = { min: 2, max: 8 };

/** The font drop-down's options: a family not in the list comes first, so it stays shown and kept. */
export function fontOptions(fontFamily: string): string[] {
  return FONT_FACES.includes(fontFamily) ? FONT_FACES : [fontFamily, ...FONT_FACES];
}

/**
 * The fallback drop-down's options: the default first, then the encodings a file can be read in
 * when nothing else decides one. Unicode is left out: a file in it is known by its mark or by its
 * bytes before the fallback is asked. A name not in the list (a hand-edited file) comes second, so
 * it stays shown and kept.
 */
export function fallbackEncodingOptions(current: string): ReadonlyArray<{ id: string; label: string }> {
  const listed = COMMON_ENCODINGS.filter(({ id }) => !id.startsWith('UTF-') && id !== 'windows-1252');
  const options = [{ id: '', label: 'Windows-1252 (default)' }, ...listed];
  return options.some(({ id }) => id === current) ? options : [options[0], { id: current, label: current }, ...listed];
}

/** Where a slider shows a stored value; nothing is written back until it moves. */
export function sliderPosition(value: number, range: { min: number; max: number }): number {
  return Math.min(range.max, Math.max(range.min, value));
}

function change(patch: Partial<PageSettings>): void {
  const state = uiStore.getState();
  state.setSettings({ ...state.settings, ...patch });
}

function SchemeList({ theme }: { theme: string }) {
  return (
    <div className="theme-list" role="listbox" aria-label="Color scheme">
      {SCHEMES.map((scheme) => {
        const active = scheme.id === theme;
        return (
          <button
            key={scheme.id}
            type="button"
            role="option"
            aria-selected={active}
            className={active ? 'theme-option active' : 'theme-option'}
            onClick={() => change({ theme: scheme.id })}
          >
            <span className={`scheme-preview scheme-preview-${scheme.id}`} aria-hidden="true">
              <span />
              <span />
              <span />
              <span />
            </span>
            <span className="theme-option-text">
              <strong className="theme-option-title">{scheme.title}</strong>
              <span className="settings-description">{scheme.description}</span>
            </span>
          </button>
        );
      })}
    </div>
  );
}

function Controls({ settings }: { settings: PageSettings }) {
  return (
    <div className="settings-grid">
      <label className="settings-field">
        <span className="settings-label">Font Face</span>
        <select value={settings.fontFamily} onChange={(event) => change({ fontFamily: event.target.value })}>
          {fontOptions(settings.fontFamily).map((family) => (
            <option key={family} value={family}>
              {family}
            </option>
          ))}
        </select>
      </label>
      <label className="settings-field">
        <span className="settings-label">{`Font Size: ${settings.fontSize}`}</span>
        <input
          type="range"
          min={FONT_SIZE_RANGE.min}
          max={FONT_SIZE_RANGE.max}
          step={1}
          value={sliderPosition(settings.fontSize, FONT_SIZE_RANGE)}
          onChange={(event) => change({ fontSize: Number(event.target.value) })}
        />
      </label>
      <label className="settings-field">
        <span className="settings-label">{`Tab Size: ${settings.tabSize}`}</span>
        <input
          type="range"
          min={TAB_SIZE_RANGE.min}
          max={TAB_SIZE_RANGE.max}
          step={1}
          value={sliderPosition(settings.tabSize, TAB_SIZE_RANGE)}
          onChange={(event) => change({ tabSize: Number(event.target.value) })}
        />
      </label>
      <label className="settings-field">
        <span className="settings-label">Word Wrap</span>
        <select value={settings.wordWrap} onChange={(event) => change({ wordWrap: event.target.value })}>
          <option value="off">Off</option>
          <option value="on">On</option>
        </select>
      </label>
      <label className="settings-field">
        <span className="settings-label">Fallback encoding</span>
        <select
          value={settings.fallbackEncoding}
          onChange={(event) => change({ fallbackEncoding: event.target.value })}
        >
          {fallbackEncodingOptions(settings.fallbackEncoding).map(({ id, label }) => (
            <option key={id} value={id}>
              {label}
            </option>
          ))}
        </select>
      </label>
    </div>
  );
}

function AutosaveCard({ autosave }: { autosave: boolean }) {
  return (
    <label className="autosave-card">
      <span className="autosave-text">
        <strong>Autosave</strong>
        <span className="settings-description">Save the active file automatically shortly after edits settle.</span>
      </span>
      <span className="autosave-control">
        <input type="checkbox" checked={autosave} onChange={(event) => change({ autosave: event.target.checked })} />
        <span>{autosave ? 'On' : 'Off'}</span>
      </span>
    </label>
  );
}

function GitHubPanel({ connected, username }: { connected: boolean; username: string }) {
  const tokenText = useGitHubUi((state) => state.tokenText);
  const statusMessage = useGitHubUi((state) => state.statusMessage);
  return (
    <section className="github-panel">
      <div className="github-heading">
        <strong>GitHub</strong>
        <span className="settings-description github-status">
          {connected
            ? `Connected as ${username}`
            : 'Connect with a personal access token to prepare GitHub-powered workflows.'}
        </span>
      </div>
      <label className="settings-field github-token-field">
        <span className="settings-label">Personal Access Token</span>
        <input
          type="password"
          autoComplete="off"
          spellCheck={false}
          value={tokenText}
          placeholder={connected ? 'Connected token saved locally' : 'github_pat_11...'}
          onChange={(event) => github.setTokenText(event.target.value)}
        />
      </label>
      <div className="github-actions">
        <button type="button" onClick={() => void github.connectGitHub()}>
          {connected ? 'Reconnect GitHub' : 'Connect GitHub'}
        </button>
        {connected && (
          <button type="button" onClick={() => github.disconnectGitHub()}>
            Disconnect
          </button>
        )}
      </div>
      {statusMessage !== null && <p className="github-message">{statusMessage}</p>}
    </section>
  );
}

export function SettingsDrawer() {
  const open = useUi((state) => state.isSettingsOpen);
  const settings = useUi((state) => state.settings);
  const setSettingsOpen = useUi((state) => state.setSettingsOpen);
  const drawer = useRef<HTMLDivElement>(null);
  useFocusTrap(drawer, open);

  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setSettingsOpen(false);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, setSettingsOpen]);

  if (!open) return null;
  return (
    <div className="settings-overlay" onClick={() => setSettingsOpen(false)}>
      <div
        ref={drawer}
        className="settings-drawer"
        role="dialog"
        aria-modal="true"
        aria-labelledby="settings-title"
        onClick={(event) => event.stopPropagation()}
      >
        <header className="settings-header">
          <div>
            <h2 id="settings-title" className="settings-title">
              Preferences: Color Scheme
            </h2>
            <p className="settings-subtitle">Select a color scheme</p>
          </div>
          {/* Named "Close"; the key it shows is its shortcut, read as such. */}
          <button
            type="button"
            className="settings-close"
            aria-keyshortcuts="Escape"
            onClick={() => setSettingsOpen(false)}
          >
            <span className="visually-hidden">Close</span>
            <span aria-hidden="true">Esc</span>
          </button>
        </header>
        <div className="settings-body">
          <SchemeList theme={settings.theme} />
          <Controls settings={settings} />
          <AutosaveCard autosave={settings.autosave} />
          <GitHubPanel connected={settings.github.connected} username={settings.github.username} />
        </div>
      </div>
    </div>
  );
}
