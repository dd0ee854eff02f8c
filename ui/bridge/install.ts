// The page's bridge object (window.__VELLIX_HOST__: invoke, call, listen and text) and the host's
// entries into the page (window.__VELLIX_DISPATCH__ for events, window.__VELLIX_HAND_OVER__ for
// large answers). The host injects it into the top frame before any page script (inject.ts) and
// answers each call posted to its script message handler by the reply protocol.
//
// Calls travel as [key, name, argumentsJson, null, callId], or [key, name, null, token] for
// arguments posted to the scheme beforehand, or [key, name, otherArgumentsJson, ids, argumentName]
// for one long string posted as its text in parts, right after the call, under unguessable ids it
// names in order (comma-separated), where the key is this launch's secret: WebKitGTK does not tell
// the handler which frame posted a message, and every same-origin frame sees the handler, so the
// key is what marks the top frame's bridge. It lives only in this closure, and the channel's method
// and Reflect.apply are taken before page code can replace them to watch the key go by. Answers
// come back as [tag, body]: "v" with JSON text, "s" with a string result as it is, "e" with the
// error text (and its stable code third, for an error the page acts on), "f" with a token under
// which a large answer is fetched from the app's own scheme, or "h" with the call's id when the
// host has already handed the large answer to __VELLIX_HAND_OVER__ (for a tree value, partly while
// its command still ran). A caller may pass a receiver for a text answer: it is then given the text
// in parts as they come, `first` starting it over, and the call's promise ends with null once all
// of it is there; a reader can work on the parts while later ones travel. A part the host found
// plain (tabs, line feeds and printable ASCII only) comes with its number of line feeds as a third
// argument, which spares the reader a scan of its own.
// The other way, `text(pieces)` stands for a string argument given as its pieces in order.
// `invoke` rejects with the error text; `call` is the same but rejects with { error, code }, where
// `code` is the error's stable code (contract/bridge.json), absent for an error without one.
import { partsOf, readTreePart, type TreeState } from './parts';
import { events as bridgeEvents } from '../../contract/bridge.json';

type Receiver = (part: string, first: boolean, plainLineFeeds?: number) => void;
type Answer = unknown;

/** The message channel WebKit gives the page: postMessage answers with the host's reply. */
export interface Channel {
  postMessage(message: unknown): Promise<Answer>;
}

/** What the bridge needs of the window it is installed in. */
export interface BridgeWindow {
  webkit: { messageHandlers: { vellix: Channel } };
  addEventListener(type: 'keydown', listener: () => void, capture: boolean): void;
}

declare global {
  interface String {
    isWellFormed(): boolean;
  }
}

interface Arriving extends TreeState {
  parts: string[];
  next: number;
}

/** A host error with its code, on its way out of a call. */
class Coded {
  constructor(
    readonly error: string,
    readonly code: string,
  ) {}
}

const hex = () =>
  Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, '0')).join('');
const messageOf = (error: unknown) => String((error as { message?: unknown } | null)?.message || error);

export function installBridge(win: BridgeWindow, key: string): void {
  const channel = win.webkit.messageHandlers.vellix;
  const post = channel.postMessage;
  const apply = Reflect.apply;
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  // Arguments of this many bytes (UTF-8) or more take the upload path.
  const UPLOAD_MIN_BYTES = 256 * 1024;
  // This page's calls are named by this prefix and a count, so that a large answer the host hands
  // over directly is taken only by the page that made the call, never by one loaded after it.
  const page = hex();
  let calls = 0;
  const expected = new Set<string>();
  const handedOver = new Map<string, unknown>();
  const arriving = new Map<string, Arriving>();
  const receivers = new Map<string, Receiver>();
  Object.defineProperty(win, '__VELLIX_HAND_OVER__', {
    value: (id: string, kind: string, index: number, last: boolean, part: string, open: number, lines?: number) => {
      if (!expected.has(id)) return false;
      if (index === 0) arriving.set(id, { parts: [], tree: null, open: 0, next: 0 });
      const state = arriving.get(id);
      if (!state || state.next !== index) {
        arriving.delete(id);
        return false;
      }
      state.next += 1;
      state.parts.push(part);
      let value: unknown;
      try {
        if (kind === 't') {
          // A part with `open` -1 ends at no place a tree part may end, and is read with the next.
          if (open >= 0) {
            readTreePart(state, state.parts.join(''), open);
            state.parts = [];
          }
          if (!last) return true;
          if (open !== 0) throw new Error('incomplete');
          value = state.tree;
        } else if (kind === 's' && receivers.has(id)) {
          state.parts = [];
          receivers.get(id)!(part, index === 0, ...(Number.isInteger(lines) && lines! >= 0 ? [lines] : []));
          if (!last) return true;
          value = null;
        } else {
          if (!last) return true;
          value = kind === 'v' ? JSON.parse(state.parts.join('')) : state.parts.join('');
        }
      } catch {
        // The host then falls back to the pickup, which reports the fault as it always did.
        arriving.delete(id);
        return false;
      }
      arriving.delete(id);
      expected.delete(id);
      handedOver.set(id, value);
      return true;
    },
  });
  const decode = (answer: Answer, id?: string): unknown => {
    // Whatever the answer, nothing more arrives for this call.
    const taken = id !== undefined && handedOver.has(id);
    const value = id === undefined ? undefined : handedOver.get(id);
    const receive = id === undefined ? undefined : receivers.get(id);
    if (id !== undefined) {
      expected.delete(id);
      arriving.delete(id);
      handedOver.delete(id);
      receivers.delete(id);
    }
    if (!Array.isArray(answer) || typeof answer[1] !== 'string') throw 'malformed answer from the host';
    const [tag, body, kind] = answer as [unknown, string, unknown];
    // An error the page acts on comes with its stable code.
    if (tag === 'e' && typeof kind === 'string') throw new Coded(body, kind);
    const text = (whole: string) => {
      if (!receive) return whole;
      receive(whole, true);
      return null;
    };
    if (tag === 'v') return JSON.parse(body);
    if (tag === 's') return text(body);
    // A large answer already handed to this page; the host says so only once it is here.
    if (tag === 'h' && body === id && taken) return value;
    if (tag === 'f') {
      // A large answer, fetched once from the app's own origin.
      return fetch('/__vellix_reply/' + body).then(
        (response) => {
          if (!response.ok) throw "the host's answer could not be fetched";
          // A text is decoded keeping a leading byte order mark, which response.text() would drop.
          return kind === 'v'
            ? response.json()
            : response.arrayBuffer().then((bytes) => text(new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes)));
        },
        () => {
          throw "the host's answer could not be fetched";
        },
      );
    }
    throw body;
  };
  // A text may also be given as its pieces in order (the strings an editor keeps it in), made by
  // `text(pieces)`: it goes wherever a string would, and is posted without ever being joined into
  // one string, which would copy a whole document to send it.
  const texts = new WeakMap<object, string[]>();
  const textOf = (pieces: Iterable<unknown>) => {
    const handle = Object.freeze({});
    texts.set(
      handle,
      Array.from(pieces, String).filter((piece) => piece.length > 0),
    );
    return handle;
  };
  const lengthOf = (value: unknown) =>
    typeof value === 'string'
      ? value.length
      : typeof value === 'object' && value !== null && texts.has(value)
        ? texts.get(value)!.reduce((sum, piece) => sum + piece.length, 0)
        : -1;
  const jsonOf = (value: unknown) =>
    JSON.stringify(value, (_name, item: unknown) =>
      typeof item === 'object' && item !== null && texts.has(item) ? texts.get(item)!.join('') : item,
    ) as string | undefined;
  // The argument posted on its own: the longest string (or text) long enough to reach the bound
  // alone, in its parts. fetch encodes each part once, where its JSON and then that JSON's UTF-8
  // would be two more copies of a document. One that is not well formed (a lone surrogate) goes
  // as JSON, which the host refuses.
  const posting = (args: unknown) => {
    if (args === null || typeof args !== 'object' || Array.isArray(args)) return null;
    const record = args as Record<string, unknown>;
    let found: string | null = null;
    let longest = UPLOAD_MIN_BYTES - 1;
    for (const name of Object.keys(record)) {
      const length = lengthOf(record[name]);
      if (length > longest) [found, longest] = [name, length];
    }
    if (found === null) return null;
    const value = record[found];
    const parts = partsOf(typeof value === 'string' ? [value] : texts.get(value as object)!);
    return parts.every((part) => part.isWellFormed()) ? { name: found, parts } : null;
  };
  const upload = (body: BodyInit, type: string, id?: string) =>
    fetch(id ? '/__vellix_upload/' + id : '/__vellix_upload', {
      method: 'POST',
      body,
      headers: { 'Content-Type': type },
    }).then(
      (response) => {
        if (!response.ok) throw 'arguments cannot be sent to the host';
        return response.text();
      },
      () => {
        throw 'arguments cannot be sent to the host';
      },
    );
  // The parts, posted all at once under their ids; whether any failed on its way.
  const uploadParts = (parts: string[], ids: string[]) =>
    Promise.all(
      parts.map((part, i) =>
        upload(part, 'text/plain; charset=utf-8', ids[i]).then(
          () => false,
          () => true,
        ),
      ),
    ).then((failures) => failures.includes(true));
  const send = (message: unknown[]) => apply(post, channel, [message]) as Promise<Answer>;
  const invoke = (command: unknown, args?: unknown, receive?: unknown): Promise<unknown> => {
    const failed = (error: unknown): never => {
      throw messageOf(error);
    };
    let text: string | undefined;
    try {
      const posted = posting(args);
      if (posted !== null) {
        const record = args as Record<string, unknown>;
        const others = jsonOf(Object.fromEntries(Object.entries(record).filter(([name]) => name !== posted.name)));
        // The call goes first, so that the host knows where it stands among this page's calls; it
        // waits for its parts there (the host holds a part that overtakes its call). Its answer is
        // the command's; a part that did not reach the host fails the command, which is then
        // reported as the upload's failure.
        const ids = posted.parts.map(hex);
        const answered = send([key, String(command), others, ids.join(','), posted.name]).then(
          (answer) => ({ answer }),
          (error: unknown) => ({ error }),
        );
        const lost = uploadParts(posted.parts, ids);
        return Promise.all([answered, lost]).then(([result, partLost]) => {
          if ('answer' in result && !(partLost && Array.isArray(result.answer) && result.answer[0] === 'e'))
            return decode(result.answer);
          if (partLost) throw 'arguments cannot be sent to the host';
          return failed((result as { error: unknown }).error);
        });
      }
      text = jsonOf(args === undefined || args === null ? {} : args);
    } catch (error) {
      return Promise.reject('arguments cannot be sent to the host: ' + messageOf(error));
    }
    if (typeof text !== 'string') return Promise.reject('arguments cannot be sent to the host');
    // UTF-8 takes at most three bytes per UTF-16 unit: shorter texts are under the bound.
    const bytes = text.length * 3 < UPLOAD_MIN_BYTES ? null : new TextEncoder().encode(text);
    if (!bytes || bytes.length < UPLOAD_MIN_BYTES) {
      const id = page + ':' + (calls += 1);
      expected.add(id);
      if (typeof receive === 'function') receivers.set(id, receive as Receiver);
      return send([key, String(command), text, null, id]).then(
        (answer) => decode(answer, id),
        (error: unknown) => {
          expected.delete(id);
          receivers.delete(id);
          return failed(error);
        },
      );
    }
    // Large arguments are posted to the app's own scheme, the fast path for bulk bytes, and the
    // call on the message channel names them by the token the host answered.
    return upload(bytes, 'application/json').then((token) =>
      send([key, String(command), null, token]).then((answer) => decode(answer), failed),
    );
  };
  // Events the contract holds until the page listens (paths handed to the editor at start arrive
  // before it does): they wait for the first listener instead of being dropped like menu events.
  const heldUntilListened = new Set(
    bridgeEvents.filter((event) => event.held_until_listened).map((event) => event.name),
  );
  const held = new Map<string, unknown[]>();
  const rethrowLater = (error: unknown) =>
    setTimeout(() => {
      throw error;
    });
  const listen = (event: unknown, handler: (payload: unknown) => void) => {
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    const entry = (payload: unknown) => handler(payload);
    listeners.get(name)!.add(entry);
    const waiting = held.get(name);
    if (waiting) {
      held.delete(name);
      setTimeout(() => {
        for (const payload of waiting) {
          try {
            entry(payload);
          } catch (error) {
            rethrowLater(error);
          }
        }
      });
    }
    return Promise.resolve(() => {
      const set = listeners.get(name);
      if (set) set.delete(entry);
    });
  };
  // Every key press the window hands the page arrives here as a keydown, counted from the start of
  // the document as the host counts them for it. An event sent with the host's count waits until
  // the page has had those keys (they queue in the web view behind each other's answers while the
  // event does not), so that keys typed before a request from outside land where they were typed.
  // It waits while the keys keep coming, however slowly a busy page takes them; a key the page
  // never gets (taken by an input method, say) holds it a second past the last one that came.
  let keydowns = 0;
  const afterKeys: { event: string; payload: unknown; keys: number }[] = [];
  const KEY_WAIT_MS = 1000;
  let keyWait: ReturnType<typeof setTimeout> | null = null;
  const waitForKeys = () => {
    if (keyWait !== null) clearTimeout(keyWait);
    keyWait = afterKeys.length ? setTimeout(() => releaseAfterKeys(true), KEY_WAIT_MS) : null;
  };
  const releaseAfterKeys = (all: boolean) => {
    while (afterKeys.length && (all || afterKeys[0].keys <= keydowns)) {
      const { event, payload } = afterKeys.shift()!;
      // After the keydown's own handlers and the text it typed.
      setTimeout(() => deliver(event, payload));
    }
    waitForKeys();
  };
  win.addEventListener(
    'keydown',
    () => {
      keydowns += 1;
      if (afterKeys.length) releaseAfterKeys(false);
    },
    true,
  );
  const deliver = (event: string, payload: unknown) => {
    const set = listeners.get(event);
    if (!set || set.size === 0) {
      if (heldUntilListened.has(event)) {
        if (!held.has(event)) held.set(event, []);
        held.get(event)!.push(payload);
      }
      return;
    }
    for (const entry of Array.from(set)) {
      try {
        entry(payload);
      } catch (error) {
        rethrowLater(error);
      }
    }
  };
  Object.defineProperty(win, '__VELLIX_DISPATCH__', {
    value: (event: string, payload: unknown, keysBefore?: unknown) => {
      if (typeof keysBefore !== 'number' || keysBefore <= keydowns) {
        if (afterKeys.length) afterKeys.push({ event, payload, keys: 0 });
        else deliver(event, payload);
        return;
      }
      // In order behind any event already waiting.
      afterKeys.push({ event, payload, keys: keysBefore });
      if (afterKeys.length === 1) waitForKeys();
    },
  });
  const invokeText = (command: unknown, args?: unknown, receive?: unknown) =>
    invoke(command, args, receive).catch((error: unknown) => {
      throw error instanceof Coded ? error.error : error;
    });
  const call = (command: unknown, args?: unknown, receive?: unknown) =>
    invoke(command, args, receive).catch((error: unknown) => {
      throw Object.freeze(error instanceof Coded ? { error: error.error, code: error.code } : { error: String(error) });
    });
  Object.defineProperty(win, '__VELLIX_HOST__', {
    value: Object.freeze({ invoke: invokeText, call, listen, text: textOf }),
  });
}
