// The GitHub connection: checking a personal access token against the REST
// API's current-user endpoint and recording the account in the settings.
// The token goes only into that request and the settings record; it is never
// shown, logged or put into a status message.
import type { StoreApi } from 'zustand/vanilla';
import { useStore } from 'zustand';
import { uiStore, type GitHubUiState, type GitHubUiStore, type UiStore } from '../state/store';

export const DEFAULT_GITHUB_API_BASE = 'https://api.github.com';
/** Local-storage key of the page setting that points the connection at another API address. */
export const GITHUB_API_BASE_KEY = 'vellix.githubApiBase';

export type { GitHubUiState } from '../state/store';

/** The GitHub section's slice of the page's one store. */
export const githubUiStore: StoreApi<GitHubUiStore> = uiStore;

export function useGitHubUi<T>(selector: (state: GitHubUiState) => T): T {
  return useStore(githubUiStore, selector);
}

const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost', '[::1]']);

/**
 * The API base address to use for `configured`: an https address, or plain
 * http only on this machine, so that a token never crosses a network in
 * clear. Anything else, and no setting, gives the public API.
 */
export function githubApiBase(configured: string | null | undefined): string {
  if (!configured) return DEFAULT_GITHUB_API_BASE;
  let url: URL;
  try {
    url = new URL(configured);
  } catch {
    return DEFAULT_GITHUB_API_BASE;
  }
  const secure = url.protocol === 'https:' || (url.protocol === 'http:' && LOOPBACK_HOSTS.has(url.hostname));
  if (!secure || url.username || url.password) return DEFAULT_GITHUB_API_BASE;
  return url.href.replace(/\/+$/, '');
}

export function configuredApiBase(): string | null {
  try {
    return globalThis.localStorage?.getItem(GITHUB_API_BASE_KEY) ?? null;
  } catch {
    return null;
  }
}

/** The login name in a current-user answer: its `login`, else "github-user". */
export function loginFrom(body: unknown): string {
  const login = typeof body === 'object' && body !== null ? (body as { login?: unknown }).login : undefined;
  // Only a string fits the record; anything else counts as no login.
  return typeof login === 'string' ? login : 'github-user';
}

export interface GitHubDeps {
  store: StoreApi<UiStore>;
  ui: StoreApi<GitHubUiStore>;
  fetch: typeof fetch;
  apiBase: () => string;
}

class ConnectFailure extends Error {}

export function createGitHub(deps: GitHubDeps) {
  const settings = () => deps.store.getState().settings;
  const setStatus = (statusMessage: string | null) => deps.ui.getState().setGitHubStatus(statusMessage);

  async function fetchLogin(token: string): Promise<string> {
    const response = await deps.fetch(`${deps.apiBase()}/user`, {
      method: 'GET',
      headers: {
        Accept: 'application/vnd.github+json',
        Authorization: `Bearer ${token}`,
        'X-GitHub-Api-Version': '2022-11-28',
      },
      cache: 'no-store',
      credentials: 'omit',
      referrerPolicy: 'no-referrer',
    });
    if (response.status < 200 || response.status > 299) {
      throw new ConnectFailure(
        response.status === 401 ? 'Token is invalid or expired.' : `GitHub returned ${response.status}.`,
      );
    }
    return loginFrom(await response.json());
  }

  async function connectGitHub(): Promise<void> {
    const token = deps.ui.getState().tokenText.trim() || settings().github.token.trim();
    if (!token) {
      setStatus('Paste a GitHub personal access token first.');
      return;
    }
    setStatus('Connecting to GitHub...');
    let login: string;
    try {
      login = await fetchLogin(token);
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      // A network layer may quote the request back; the token never shows.
      setStatus(message.split(token).join('••••'));
      return;
    }
    deps.store.getState().setSettings({ ...settings(), github: { connected: true, token, username: login } });
    deps.ui.getState().finishGitHubChange(`Connected as ${login}.`);
  }

  function disconnectGitHub(): void {
    deps.store.getState().setSettings({ ...settings(), github: { connected: false, token: '', username: '' } });
    deps.ui.getState().finishGitHubChange('Disconnected from GitHub.');
  }

  function setTokenText(tokenText: string): void {
    deps.ui.getState().setTokenText(tokenText);
  }

  /** Opens the drawer. */
  function openSettings(): void {
    deps.store.getState().setSettingsOpen(true);
  }

  /** Opens the drawer with the connection's state under the GitHub buttons. */
  function openGitHubSettings(): void {
    const { connected, username } = settings().github;
    deps.store.getState().setSettingsOpen(true);
    setStatus(connected ? `Connected as ${username}.` : null);
  }

  return { connectGitHub, disconnectGitHub, setTokenText, openSettings, openGitHubSettings };
}

export type GitHub = ReturnType<typeof createGitHub>;
