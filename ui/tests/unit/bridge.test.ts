// The bridge script the host injects (ui/bridge): how it cuts long texts, reads trees handed over in
// parts, answers calls and delivers events. Its use against the real host is in the end-to-end suite.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge, type BridgeWindow } from '../../bridge/install';
import { partsOf, readTreePart, type TreeNode, type TreeState } from '../../bridge/parts';

const wellFormed = (text: string) =>
  !/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/.test(text);

describe('partsOf', () => {
  it.each([
    ['a short text stays whole', ['abc'], 4, ['abc']],
    ['small pieces share a part', ['ab', 'cd'], 4, ['abcd']],
    ['a long piece is sliced', ['abcdefghij'], 4, ['abcd', 'efgh', 'ij']],
    ['a piece longer than what is left starts a part', ['abc', 'de'], 4, ['abc', 'de']],
    ['a slice never ends between the halves of a pair', ['abc\u{1F600}d'], 4, ['abc', '\u{1F600}d']],
    ['a pair split between two pieces stays in one part', ['ab\uD83D', '\uDE00cd'], 3, ['ab\u{1F600}', 'cd']],
    ['empty pieces give one empty part', [], 4, ['']],
  ])('%s', (_name, pieces, units, expected) => {
    const parts = partsOf(pieces, units);
    expect(parts).toEqual(expected);
    expect(parts.join('')).toBe(pieces.join(''));
    expect(parts.every(wellFormed)).toBe(true);
  });
});

describe('readTreePart', () => {
  const leaf = (name: string): TreeNode => ({ name, children: [] });
  const tree: TreeNode = {
    name: 'r',
    children: [leaf('a'), { name: 'b', children: [leaf('c'), leaf('d')] }, leaf('e')],
  };
  const whole = JSON.stringify(tree);
  const [a, c, d, e] = ['a', 'c', 'd', 'e'].map((name) => JSON.stringify(leaf(name)));
  // Each part ends between two nodes, inside the children of `open` nodes, as the host cuts them.
  it.each([
    ['in one part', [[whole, 0]]],
    [
      'after the first child',
      [
        [`{"name":"r","children":[${a}`, 1],
        [`,{"name":"b","children":[${c},${d}]},${e}]}`, 0],
      ],
    ],
    [
      'inside a child, two deep',
      [
        [`{"name":"r","children":[${a},{"name":"b","children":[${c}`, 2],
        [`,${d}`, 2],
        [`]},${e}`, 1],
        [']}', 0],
      ],
    ],
  ] as [string, [string, number][]][])('reads a tree handed over %s', (_name, parts) => {
    const state: TreeState = { tree: null, open: 0 };
    for (const [text, open] of parts) readTreePart(state, text, open);
    expect(state.tree).toEqual(tree);
  });
});

// A window with the host's message handler: each posted call is recorded and answered by `answer`.
function fakeWindow(answer: (message: unknown[]) => unknown) {
  const posted: unknown[][] = [];
  const keydown: (() => void)[] = [];
  const win = {
    webkit: {
      messageHandlers: {
        vellix: {
          postMessage: (message: unknown[]) => {
            posted.push(message);
            return Promise.resolve(answer(message));
          },
        },
      },
    },
    addEventListener: (_type: string, listener: () => void) => keydown.push(listener),
  };
  installBridge(win as BridgeWindow, 'secret');
  const page = win as unknown as {
    __VELLIX_HOST__: {
      invoke(command: string, args?: unknown, receive?: unknown): Promise<unknown>;
      call(command: string, args?: unknown): Promise<unknown>;
      listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
    };
    __VELLIX_DISPATCH__(event: string, payload: unknown, keysBefore?: number): void;
    __VELLIX_HAND_OVER__(id: string, kind: string, index: number, last: boolean, part: string, open: number): boolean;
  };
  return { page, posted, press: () => keydown.forEach((listener) => listener()) };
}

describe('calls', () => {
  it('posts the call with the key and its arguments as JSON, and gives the value', async () => {
    const { page, posted } = fakeWindow(() => ['v', '{"n":1}']);
    await expect(page.__VELLIX_HOST__.invoke('list_dir', { path: '/w' })).resolves.toEqual({ n: 1 });
    expect(posted).toHaveLength(1);
    expect(posted[0].slice(0, 4)).toEqual(['secret', 'list_dir', '{"path":"/w"}', null]);
  });

  it('gives a text answer to the receiver, ending with null', async () => {
    const { page } = fakeWindow(() => ['s', 'the text']);
    const parts: unknown[][] = [];
    await expect(
      page.__VELLIX_HOST__.invoke('read_text_file', { path: '/a' }, (...part: unknown[]) => parts.push(part)),
    ).resolves.toBeNull();
    expect(parts).toEqual([['the text', true]]);
  });

  it.each([
    [
      'an error with its code',
      ['e', 'No such file or directory (os error 2)', 'not_found'],
      { error: 'No such file or directory (os error 2)', code: 'not_found' },
    ],
    ['an error without a code', ['e', 'Permission denied (os error 13)'], { error: 'Permission denied (os error 13)' }],
  ])('%s: invoke rejects with the text alone, call with the text and code', async (_name, answer, failure) => {
    const { page } = fakeWindow(() => answer);
    await expect(page.__VELLIX_HOST__.invoke('read_text_file', { path: '/a' })).rejects.toBe(failure.error);
    await expect(page.__VELLIX_HOST__.call('read_text_file', { path: '/a' })).rejects.toStrictEqual(failure);
  });

  it('takes a tree handed over in parts, once the host says it is there', async () => {
    let id = '';
    const { page } = fakeWindow((message) => {
      id = message[4] as string;
      expect(
        page.__VELLIX_HAND_OVER__(id, 't', 0, false, '{"name":"r","children":[{"name":"a","children":[]}', 1),
      ).toBe(true);
      expect(page.__VELLIX_HAND_OVER__(id, 't', 1, true, ']}', 0)).toBe(true);
      return ['h', id];
    });
    await expect(page.__VELLIX_HOST__.invoke('list_dir', { path: '/r' })).resolves.toEqual({
      name: 'r',
      children: [{ name: 'a', children: [] }],
    });
    // Nothing more is taken for an answered call.
    expect(page.__VELLIX_HAND_OVER__(id, 't', 0, true, '{}', 0)).toBe(false);
  });
});

describe('events', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('holds paths to open until the page listens, and drops a menu event nobody hears', async () => {
    const { page } = fakeWindow(() => ['v', 'null']);
    page.__VELLIX_DISPATCH__('native-open-paths', ['/a']);
    page.__VELLIX_DISPATCH__('native-menu-command', 'native.save');
    const heard: unknown[][] = [];
    await page.__VELLIX_HOST__.listen('native-open-paths', (payload) => heard.push(['paths', payload]));
    await page.__VELLIX_HOST__.listen('native-menu-command', (payload) => heard.push(['menu', payload]));
    await vi.runAllTimersAsync();
    expect(heard).toEqual([['paths', ['/a']]]);
  });

  it('delivers an event sent after key presses once the page has had them, in order', async () => {
    const { page, press } = fakeWindow(() => ['v', 'null']);
    const heard: unknown[] = [];
    await page.__VELLIX_HOST__.listen('native-menu-command', (payload) => heard.push(payload));
    page.__VELLIX_DISPATCH__('native-menu-command', 'after two keys', 2);
    page.__VELLIX_DISPATCH__('native-menu-command', 'behind it');
    press();
    await vi.advanceTimersByTimeAsync(500);
    expect(heard).toEqual([]);
    press();
    await vi.advanceTimersByTimeAsync(0);
    expect(heard).toEqual(['after two keys', 'behind it']);
  });

  it('delivers an event a second after the last key when the keys it waits for never come', async () => {
    const { page, press } = fakeWindow(() => ['v', 'null']);
    const heard: unknown[] = [];
    await page.__VELLIX_HOST__.listen('native-menu-command', (payload) => heard.push(payload));
    page.__VELLIX_DISPATCH__('native-menu-command', 'late', 3);
    await vi.advanceTimersByTimeAsync(900);
    press();
    await vi.advanceTimersByTimeAsync(900);
    expect(heard).toEqual([]);
    await vi.advanceTimersByTimeAsync(200);
    expect(heard).toEqual(['late']);
  });
});
