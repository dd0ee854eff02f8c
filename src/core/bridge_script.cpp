// The page's bridge object, injected by the platform's web view before any page script.
#include "core/bridge_script.h"

namespace vellix::core {

namespace {

// Runs before any page script, in the top frame only. Calls travel as [key, name, argumentsJson,
// null, callId], or [key, name, null, token] for arguments posted to the scheme beforehand, or
// [key, name, otherArgumentsJson, ids, argumentName] for one long string posted as its text in
// parts, right after the call, under unguessable ids it names in order (comma-separated),
// where the key is this launch's secret: WebKitGTK does not tell the handler which frame posted a
// message, and every same-origin frame sees the handler, so the key is what marks the top frame's
// bridge. It lives only in this closure, and the channel's method and Reflect.apply are taken
// before page code can replace them to watch the key go by. Answers come back as
// [tag, body]: "v" with JSON text, "s" with a string result as it is, "e" with the error text,
// "f" with a token under which a large answer is fetched from the app's own scheme, or "h" with
// the call's id when the host has already handed the large answer to __VELLIX_HAND_OVER__ (for a
// tree value, partly while its command still ran). A caller may pass a receiver for a text answer:
// it is then given the text in parts as they come, `first` starting it over, and the call's promise
// ends with null once all of it is there; a reader can work on the parts while later ones travel.
// A part the host found plain (tabs, line feeds and printable ASCII only) comes with its number of
// line feeds as a third argument, which spares the reader a scan of its own.
// The other way, `text(pieces)` stands for a string argument given as its pieces in order.
// `invoke` rejects with the error text; `call` is the same but rejects with { error, code }, where
// `code` is the error's stable code (contract/bridge.json), absent for an error without one.
constexpr char kBridgeScript[] = R"JS((() => {
  const key = "@KEY@";
  const channel = window.webkit.messageHandlers.vellix;
  const post = channel.postMessage;
  const apply = Reflect.apply;
  const listeners = new Map();
  // Arguments of this many bytes (UTF-8) or more take the upload path.
  const UPLOAD_MIN_BYTES = 256 * 1024;
  // This page's calls are named by this prefix and a count, so that a large answer the host hands
  // over directly is taken only by the page that made the call, never by one loaded after it.
  const page = Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, "0")).join("");
  let calls = 0;
  const expected = new Set();
  const handedOver = new Map();
  const arriving = new Map();
  const receivers = new Map();
  // A tree value handed over in parts is read part by part, as they come: a part ends inside the
  // children of `open` nodes (the top one counted), is read with stand-ins opening the nodes still
  // open before it and closing those open after it, and its nodes join the real ones. A part with
  // `open` -1 ends at no such place and is read with the next.
  const graft = (tree, piece, depth) => {
    let node = tree;
    let stub = piece;
    for (let level = 0; level < depth; level += 1) {
      const into = node.children;
      const from = stub.children;
      const deeper = level < depth - 1;
      const next = into[into.length - 1];
      for (let i = deeper ? 1 : 0; i < from.length; i += 1) into.push(from[i]);
      if (deeper) [node, stub] = [next, from[0]];
    }
  };
  const readTreePart = (state, text, open) => {
    const depth = state.open;
    const body = depth > 0 && text[0] === "," ? text.slice(1) : text;
    const piece = JSON.parse('{"children":['.repeat(depth) + body + "]}".repeat(open));
    if (depth === 0) state.tree = piece;
    else graft(state.tree, piece, depth);
    state.open = open;
  };
  Object.defineProperty(window, "__VELLIX_HAND_OVER__", {
    value: (id, kind, index, last, part, open, lines) => {
      if (!expected.has(id)) return false;
      if (index === 0) arriving.set(id, { parts: [], tree: null, open: 0, next: 0 });
      const state = arriving.get(id);
      if (!state || state.next !== index) {
        arriving.delete(id);
        return false;
      }
      state.next += 1;
      state.parts.push(part);
      let value;
      try {
        if (kind === "t") {
          if (open >= 0) {
            readTreePart(state, state.parts.join(""), open);
            state.parts = [];
          }
          if (!last) return true;
          if (open !== 0) throw "incomplete";
          value = state.tree;
        } else if (kind === "s" && receivers.has(id)) {
          state.parts = [];
          receivers.get(id)(part, index === 0, ...(Number.isInteger(lines) && lines >= 0 ? [lines] : []));
          if (!last) return true;
          value = null;
        } else {
          if (!last) return true;
          value = kind === "v" ? JSON.parse(state.parts.join("")) : state.parts.join("");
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
  // A host error with its code, on its way out of a call: `invoke` rejects with its text as every
  // other error, `call` with { error, code }.
  class Coded {
    constructor(error, code) { this.error = error; this.code = code; }
  }
  const decode = (answer, id) => {
    // Whatever the answer, nothing more arrives for this call.
    const taken = handedOver.has(id);
    const value = handedOver.get(id);
    const receive = receivers.get(id);
    expected.delete(id);
    arriving.delete(id);
    handedOver.delete(id);
    receivers.delete(id);
    if (!Array.isArray(answer) || typeof answer[1] !== "string") throw "malformed answer from the host";
    const [tag, body, kind] = answer;
    // An error the page acts on comes with its stable code.
    if (tag === "e" && typeof kind === "string") throw new Coded(body, kind);
    const text = (whole) => {
      if (!receive) return whole;
      receive(whole, true);
      return null;
    };
    if (tag === "v") return JSON.parse(body);
    if (tag === "s") return text(body);
    // A large answer already handed to this page; the host says so only once it is here.
    if (tag === "h" && body === id && taken) return value;
    if (tag === "f") {
      // A large answer, fetched once from the app's own origin.
      return fetch("/__vellix_reply/" + body).then(
        (response) => {
          if (!response.ok) throw "the host's answer could not be fetched";
          // A text is decoded keeping a leading byte order mark, which response.text() would drop.
          return kind === "v" ? response.json()
            : response.arrayBuffer().then((bytes) => text(new TextDecoder("utf-8", { ignoreBOM: true }).decode(bytes)));
        },
        () => { throw "the host's answer could not be fetched"; });
    }
    throw body;
  };
  // A text may also be given as its pieces in order (the strings an editor keeps it in), made by
  // `text(pieces)`: it goes wherever a string would, and is posted without ever being joined into
  // one string, which would copy a whole document to send it.
  const texts = new WeakMap();
  const textOf = (pieces) => {
    const handle = Object.freeze({});
    texts.set(handle, Array.from(pieces, String).filter((piece) => piece.length > 0));
    return handle;
  };
  const lengthOf = (value) => typeof value === "string" ? value.length
    : texts.has(value) ? texts.get(value).reduce((sum, piece) => sum + piece.length, 0) : -1;
  const jsonOf = (value) => JSON.stringify(value, (name, item) => texts.has(item) ? texts.get(item).join("") : item);
  // A long string is posted in parts of at most this many UTF-16 units, all at once: WebKit takes a
  // request body to the host in time that grows faster than its size (measured with 10 MB: one body
  // about twice as slow as ten).
  const UPLOAD_PART_UNITS = 1024 * 1024;
  // The parts of a text given as pieces: none ends between the two halves of a surrogate pair, so
  // each part of a well-formed text is well formed and its UTF-8 is the text's own. A piece is a
  // part by itself, or sliced, wherever it can be: joining pieces copies them, and only pieces
  // small enough to share a part are joined.
  const partsOf = (pieces) => {
    const parts = [];
    let group = [];
    let length = 0;
    const endsInHighHalf = () => {
      const last = group[group.length - 1];
      return length > 0 && (last.charCodeAt(last.length - 1) & 0xfc00) === 0xd800;
    };
    const cut = () => {
      parts.push(group.length === 1 ? group[0] : group.join(""));
      [group, length] = [[], 0];
    };
    for (let piece of pieces) {
      // A pair split between two pieces: the low half joins the part of the high one.
      if (endsInHighHalf() && (piece.charCodeAt(0) & 0xfc00) === 0xdc00) {
        group.push(piece.slice(0, 1));
        length += 1;
        piece = piece.slice(1);
      }
      if (length >= UPLOAD_PART_UNITS || (length > 0 && length + piece.length > UPLOAD_PART_UNITS)) cut();
      while (piece.length > 0) {
        let take = Math.min(piece.length, UPLOAD_PART_UNITS - length);
        if (take < piece.length && (piece.charCodeAt(take - 1) & 0xfc00) === 0xd800) take -= 1;
        group.push(take === piece.length ? piece : piece.slice(0, take));
        length += take;
        piece = piece.slice(take);
        if (piece.length > 0) cut();
      }
    }
    if (length > 0 || parts.length === 0) cut();
    return parts;
  };
  // The argument posted on its own: the longest string (or text) long enough to reach the bound
  // alone, in its parts. fetch encodes each part once, where its JSON and then that JSON's UTF-8
  // would be two more copies of a document. One that is not well formed (a lone surrogate) goes
  // as JSON, which the host refuses.
  const posting = (args) => {
    if (args === null || typeof args !== "object" || Array.isArray(args)) return null;
    let found = null;
    let longest = UPLOAD_MIN_BYTES - 1;
    for (const name of Object.keys(args)) {
      const length = lengthOf(args[name]);
      if (length > longest) [found, longest] = [name, length];
    }
    if (found === null) return null;
    const value = args[found];
    const parts = partsOf(typeof value === "string" ? [value] : texts.get(value));
    return parts.every((part) => part.isWellFormed()) ? { name: found, parts } : null;
  };
  const upload = (body, type, id) =>
    fetch(id ? "/__vellix_upload/" + id : "/__vellix_upload", { method: "POST", body, headers: { "Content-Type": type } }).then(
      (response) => {
        if (!response.ok) throw "arguments cannot be sent to the host";
        return response.text();
      },
      () => { throw "arguments cannot be sent to the host"; },
    );
  const newId = () => Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, "0")).join("");
  // The parts, posted all at once under their ids; whether any failed on its way.
  const uploadParts = (parts, ids) =>
    Promise.all(parts.map((part, i) => upload(part, "text/plain; charset=utf-8", ids[i]).then(() => false, () => true)))
      .then((failures) => failures.includes(true));
  const invoke = (command, args, receive) => {
    const failed = (error) => { throw String(error && error.message || error); };
    let text;
    try {
      const posted = posting(args);
      if (posted !== null) {
        const others = jsonOf(Object.fromEntries(Object.entries(args).filter(([name]) => name !== posted.name)));
        // The call goes first, so that the host knows where it stands among this page's calls; it
        // waits for its parts there (the host holds a part that overtakes its call). Its answer is
        // the command's; a part that did not reach the host fails the command, which is then
        // reported as the upload's failure.
        const ids = posted.parts.map(newId);
        const answered = apply(post, channel, [[key, String(command), others, ids.join(","), posted.name]]).then(
          (answer) => ({ answer }), (error) => ({ error }));
        const lost = uploadParts(posted.parts, ids);
        return Promise.all([answered, lost]).then(([result, partLost]) => {
          if ("answer" in result && !(partLost && Array.isArray(result.answer) && result.answer[0] === "e")) return decode(result.answer);
          if (partLost) throw "arguments cannot be sent to the host";
          return failed(result.error);
        });
      }
      text = jsonOf(args === undefined || args === null ? {} : args);
    } catch (error) {
      return Promise.reject("arguments cannot be sent to the host: " + String(error && error.message || error));
    }
    if (typeof text !== "string") return Promise.reject("arguments cannot be sent to the host");
    // UTF-8 takes at most three bytes per UTF-16 unit: shorter texts are under the bound.
    const bytes = text.length * 3 < UPLOAD_MIN_BYTES ? null : new TextEncoder().encode(text);
    if (!bytes || bytes.length < UPLOAD_MIN_BYTES) {
      const id = page + ":" + (calls += 1);
      expected.add(id);
      if (typeof receive === "function") receivers.set(id, receive);
      return apply(post, channel, [[key, String(command), text, null, id]]).then((answer) => decode(answer, id), (error) => {
        expected.delete(id);
        receivers.delete(id);
        return failed(error);
      });
    }
    // Large arguments are posted to the app's own scheme, the fast path for bulk bytes, and the
    // call on the message channel names them by the token the host answered.
    return upload(bytes, "application/json").then(
      (token) => apply(post, channel, [[key, String(command), null, token]]).then(decode, failed));
  };
  // Paths handed to the editor at start arrive before the page listens: they wait for the
  // first listener instead of being dropped like menu events.
  const heldUntilListened = new Set(["native-open-paths"]);
  const held = new Map();
  const listen = (event, handler) => {
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    const entry = (payload) => handler(payload);
    listeners.get(name).add(entry);
    const waiting = held.get(name);
    if (waiting) {
      held.delete(name);
      setTimeout(() => {
        for (const payload of waiting) {
          try { entry(payload); } catch (error) { setTimeout(() => { throw error; }); }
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
  const afterKeys = [];
  const KEY_WAIT_MS = 1000;
  let keyWait = null;
  const waitForKeys = () => {
    clearTimeout(keyWait);
    keyWait = afterKeys.length ? setTimeout(() => releaseAfterKeys(true), KEY_WAIT_MS) : null;
  };
  const releaseAfterKeys = (all) => {
    while (afterKeys.length && (all || afterKeys[0].keys <= keydowns)) {
      const { event, payload } = afterKeys.shift();
      // After the keydown's own handlers and the text it typed.
      setTimeout(() => deliver(event, payload));
    }
    waitForKeys();
  };
  window.addEventListener("keydown", () => {
    keydowns += 1;
    if (afterKeys.length) releaseAfterKeys(false);
  }, true);
  const deliver = (event, payload) => {
    const set = listeners.get(event);
    if (!set || set.size === 0) {
      if (heldUntilListened.has(event)) {
        if (!held.has(event)) held.set(event, []);
        held.get(event).push(payload);
      }
      return;
    }
    for (const entry of Array.from(set)) {
      try { entry(payload); } catch (error) { setTimeout(() => { throw error; }); }
    }
  };
  Object.defineProperty(window, "__VELLIX_DISPATCH__", {
    value: (event, payload, keysBefore) => {
      if (typeof keysBefore !== "number" || keysBefore <= keydowns) {
        if (afterKeys.length) afterKeys.push({ event, payload, keys: 0 });
        else deliver(event, payload);
        return;
      }
      // In order behind any event already waiting.
      afterKeys.push({ event, payload, keys: keysBefore });
      if (afterKeys.length === 1) waitForKeys();
    },
  });
  const invokeText = (command, args, receive) =>
    invoke(command, args, receive).catch((error) => { throw error instanceof Coded ? error.error : error; });
  const call = (command, args, receive) =>
    invoke(command, args, receive).catch((error) => {
      throw Object.freeze(error instanceof Coded ? { error: error.error, code: error.code } : { error: String(error) });
    });
  Object.defineProperty(window, "__VELLIX_HOST__", {
    value: Object.freeze({ invoke: invokeText, call, listen, text: textOf }),
  });
})();)JS";

}  // namespace

std::string bridge_script(std::string_view key) {
  std::string source(kBridgeScript);
  source.replace(source.find("@KEY@"), 5, key);
  return source;
}

bool is_bridge_key(std::string_view candidate, std::string_view key) {
  // Compared in full whatever the first difference, so timing tells nothing about the key.
  if (candidate.size() != key.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < key.size(); ++i) diff |= static_cast<unsigned char>(candidate[i] ^ key[i]);
  return diff == 0;
}

}  // namespace vellix::core
