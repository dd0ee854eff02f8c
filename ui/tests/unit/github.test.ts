import { describe, expect, it, vi } from 'vitest';
import { createUiStore } from '../../app/state/store';
import { createGitHub, DEFAULT_GITHUB_API_BASE, githubApiBase, loginFrom } from '../../app/services/github';
import { createGitHubUiStore } from '../../app/state/store';
import { defaultSettings } from '../../app/base/settingsModel';
import { fallbackEncodingOptions, fontOptions, sliderPosition, FONT_FACES } from '../../app/views/settingsDrawer';

function harness(answer: () => Promise<Response>, github = defaultSettings().github) {
  const store = createUiStore({ settings: { ...defaultSettings(), github } });
  const ui = createGitHubUiStore();
  const fetch = vi.fn((_url: RequestInfo | URL, _init?: RequestInit) => answer());
  const gh = createGitHub({
    store,
    ui,
    fetch: fetch as unknown as typeof globalThis.fetch,
    apiBase: () => 'http://127.0.0.1:9',
  });
  return {
    store,
    ui,
    fetch,
    gh,
    status: () => ui.getState().statusMessage,
    record: () => store.getState().settings.github,
  };
}

const json = (status: number, body: unknown) => async () => new Response(JSON.stringify(body), { status });

describe('connectGitHub', () => {
  it('sends the trimmed token with exactly the API headers and records the login', async () => {
    const h = harness(json(200, { login: 'octo' }));
    h.ui.setState({ tokenText: '  ghp_abc  ' });
    const connecting = h.gh.connectGitHub();
    expect(h.status()).toBe('Connecting to GitHub...');
    await connecting;
    const [url, init] = h.fetch.mock.calls[0];
    expect(url).toBe('http://127.0.0.1:9/user');
    expect(init?.method).toBe('GET');
    expect(init?.headers).toEqual({
      Accept: 'application/vnd.github+json',
      Authorization: 'Bearer ghp_abc',
      'X-GitHub-Api-Version': '2022-11-28',
    });
    expect(h.record()).toEqual({ connected: true, token: 'ghp_abc', username: 'octo' });
    expect(h.ui.getState()).toMatchObject({ tokenText: '', statusMessage: 'Connected as octo.' });
  });

  it('with an empty field re-checks the stored token; with neither asks for one', async () => {
    const stored = harness(json(200, { login: 'octo' }), { connected: true, token: ' ghp_old ', username: 'octo' });
    await stored.gh.connectGitHub();
    expect(stored.fetch.mock.calls[0][1]?.headers).toMatchObject({ Authorization: 'Bearer ghp_old' });

    const none = harness(json(200, {}));
    none.ui.setState({ tokenText: '   ' });
    await none.gh.connectGitHub();
    expect(none.fetch).not.toHaveBeenCalled();
    expect(none.status()).toBe('Paste a GitHub personal access token first.');
  });

  it.each([
    { name: '401', answer: json(401, { message: 'Bad credentials' }), status: 'Token is invalid or expired.' },
    { name: '403', answer: json(403, {}), status: 'GitHub returned 403.' },
    { name: '500', answer: json(500, {}), status: 'GitHub returned 500.' },
    { name: 'a body that is not JSON', answer: async () => new Response('<html>', { status: 200 }), status: /JSON/ },
    { name: 'no network', answer: () => Promise.reject(new TypeError('Failed to fetch')), status: 'Failed to fetch' },
  ])('$name leaves an earlier connection recorded', async ({ answer, status }) => {
    const earlier = { connected: true, token: 'ghp_old', username: 'octo' };
    const h = harness(answer, earlier);
    h.ui.setState({ tokenText: 'ghp_new' });
    await h.gh.connectGitHub();
    expect(h.status()).toMatch(status);
    expect(h.record()).toEqual(earlier);
    expect(h.ui.getState().tokenText).toBe('ghp_new');
  });

  it('never shows the token in a status line', async () => {
    const h = harness(() => Promise.reject(new TypeError("Invalid header value 'Bearer ghp_secret\n'")));
    h.ui.setState({ tokenText: 'ghp_secret' });
    await h.gh.connectGitHub();
    expect(h.status()).not.toContain('ghp_secret');
  });

  it('applies the answer to the settings as they are when it arrives', async () => {
    let answer!: (response: Response) => void;
    const h = harness(() => new Promise((resolve) => (answer = resolve)));
    h.ui.setState({ tokenText: 'ghp_abc' });
    const connecting = h.gh.connectGitHub();
    h.store.getState().setSettings({ ...h.store.getState().settings, fontSize: 19 });
    answer(new Response('{"login":null}', { status: 200 }));
    await connecting;
    expect(h.store.getState().settings.fontSize).toBe(19);
    expect(h.record()).toEqual({ connected: true, token: 'ghp_abc', username: 'github-user' });
  });
});

describe('disconnect and opening the drawer', () => {
  it('disconnect clears the record and the field without a request', () => {
    const h = harness(json(200, {}), { connected: true, token: 'ghp_abc', username: 'octo' });
    h.ui.setState({ tokenText: 'typed' });
    h.gh.disconnectGitHub();
    expect(h.fetch).not.toHaveBeenCalled();
    expect(h.record()).toEqual({ connected: false, token: '', username: '' });
    expect(h.ui.getState()).toMatchObject({ tokenText: '', statusMessage: 'Disconnected from GitHub.' });
  });

  it.each([
    [{ connected: true, token: 't', username: 'octo' }, 'Connected as octo.'],
    [{ connected: false, token: '', username: '' }, null],
  ])('openGitHubSettings with %j shows %j', (github, status) => {
    const h = harness(json(200, {}), github);
    h.ui.setState({ statusMessage: 'earlier' });
    h.gh.openGitHubSettings();
    expect(h.store.getState().isSettingsOpen).toBe(true);
    expect(h.status()).toBe(status);
  });
});

describe('page rules of the connection and the drawer', () => {
  it.each([
    [null, DEFAULT_GITHUB_API_BASE],
    ['', DEFAULT_GITHUB_API_BASE],
    ['not a url', DEFAULT_GITHUB_API_BASE],
    ['https://ghe.example.com/api/v3/', 'https://ghe.example.com/api/v3'],
    ['http://127.0.0.1:8123', 'http://127.0.0.1:8123'],
    ['http://localhost:8123/', 'http://localhost:8123'],
    ['http://api.example.com', DEFAULT_GITHUB_API_BASE],
    ['https://user:pw@example.com', DEFAULT_GITHUB_API_BASE],
    ['file:///etc', DEFAULT_GITHUB_API_BASE],
  ])('API base for %j is %s', (configured, base) => {
    expect(githubApiBase(configured)).toBe(base);
  });

  it.each([
    [{ login: 'octo' }, 'octo'],
    [{}, 'github-user'],
    [{ login: null }, 'github-user'],
    [{ login: 42 }, 'github-user'],
    [null, 'github-user'],
    [['x'], 'github-user'],
  ])('login of %j is %s', (body, login) => {
    expect(loginFrom(body)).toBe(login);
  });

  it('a font family outside the list comes first; a listed one keeps the list', () => {
    expect(fontOptions('Iosevka')).toEqual(['Iosevka', ...FONT_FACES]);
    expect(fontOptions('Menlo')).toBe(FONT_FACES);
  });

  // The last one is a name from a hand-edited file, which must stay selected rather than show the default.
  it.each(['', 'KOI8-R', 'x-mac-roman'])(
    'the fallback choices for %j: the default first, it selectable, each name once',
    (current) => {
      const ids = fallbackEncodingOptions(current).map(({ id }) => id);
      expect(fallbackEncodingOptions(current)[0]).toEqual({ id: '', label: 'Windows-1252 (default)' });
      expect(ids).toContain(current);
      expect(new Set(ids).size).toBe(ids.length);
      // The default is Windows-1252, and Unicode is never the fallback.
      expect(ids.filter((id) => id === 'windows-1252' || id.startsWith('UTF-'))).toEqual([]);
    },
  );

  it.each([
    [30, 24],
    [0, 12],
    [16, 16],
  ])('a font size of %i shows the slider at %i', (value, position) => {
    expect(sliderPosition(value, { min: 12, max: 24 })).toBe(position);
  });
});
