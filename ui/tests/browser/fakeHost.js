// A stand-in for the desktop host, installed before the page's scripts run.
// It keeps files in memory and answers the page's commands and shell services
// the way the host does; tests steer it through window.__FAKE_HOST__. Calls are
// checked against the bridge's definition (contract/bridge.json, installed before
// this as window.__BRIDGE_CONTRACT__): a name or argument the host would refuse
// fails here with the host's words.
(() => {
  const seed = window.__FAKE_HOST_SEED__ || {};
  const contract = window.__BRIDGE_CONTRACT__;
  const files = new Map(Object.entries(seed.files || {}));
  const dirs = new Set(seed.dirs || []);
  const listeners = new Map();
  const calls = [];
  const fake = {
    files,
    dirs,
    calls,
    settings: seed.settings === undefined ? null : seed.settings,
    settingsError: seed.settingsError || null,
    session: seed.session === undefined ? null : seed.session,
    saveDialogAnswers: [],
    openDialogAnswers: [],
    saveDialogDefaults: [],
    writeDelayMs: 0,
    searchDelayMs: 0,
    failWrites: null,
    /** An error the next print previews fail with, as the host gives it. */
    failPrint: null,
    destroyed: false,
    closeGuard: false,
    emit(event, payload) {
      for (const handler of listeners.get(event) || []) handler(payload);
    },
    listenerCount(event) {
      return (listeners.get(event) || new Set()).size;
    },
    /** The user clicks the window's close button. */
    requestClose() {
      if (fake.closeGuard) fake.emit('window-close-requested', null);
      else fake.destroyed = true;
    },
    writes() {
      return calls.filter((c) => c.command === 'write_file' || c.command === 'save_text_file');
    },
    /** Files the page watches, and the journal it keeps, by key. */
    watched: new Set(),
    journal: new Map(seed.journal || []),
    journalDamaged: seed.journalDamaged || 0,
    /** Another program writes (text) or removes (null) a file; watchers hear of it. */
    changeOnDisk(path, text) {
      if (text === null) files.delete(path);
      else files.set(path, text);
      touch(path);
      if (fake.watched.has(path)) fake.emit('file-changed-on-disk', { path, identity: identity(path) });
    },
  };
  // Each change of a file gives it a new identity, as a new modification time would.
  const versions = new Map();
  let clock = 0;
  function touch(path) {
    versions.set(path, ++clock);
  }
  function identity(path) {
    if (!files.has(path)) return '';
    if (!versions.has(path)) touch(path);
    return `v${versions.get(path)}`;
  }

  const ENOENT = 'No such file or directory (os error 2)';
  const parentOf = (path) => path.slice(0, path.lastIndexOf('/')) || '/';
  const nameOf = (path) => path.slice(path.lastIndexOf('/') + 1);
  for (const path of files.keys()) {
    for (let dir = parentOf(path); dir !== '/'; dir = parentOf(dir)) dirs.add(dir);
  }

  function tree(path) {
    const children = [];
    const prefix = path + '/';
    const direct = new Set();
    for (const p of [...dirs, ...files.keys()]) {
      if (p.startsWith(prefix) && !p.slice(prefix.length).includes('/')) direct.add(p);
    }
    const sorted = [...direct].sort((a, b) => {
      const da = dirs.has(a),
        db = dirs.has(b);
      return da === db ? nameOf(a).localeCompare(nameOf(b)) : da ? -1 : 1;
    });
    for (const p of sorted) {
      children.push(dirs.has(p) ? tree(p) : { name: nameOf(p), path: p, isDir: false, children: [] });
    }
    return { name: nameOf(path), path, isDir: true, children };
  }

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  async function run(command, args) {
    switch (command) {
      case 'list_dir':
        if (!dirs.has(args.path)) throw ENOENT;
        return tree(args.path);
      case 'read_text_file':
        if (!files.has(args.path)) throw ENOENT;
        return files.get(args.path);
      case 'write_file':
        if (fake.writeDelayMs) await sleep(fake.writeDelayMs);
        if (fake.failWrites) throw fake.failWrites;
        files.set(args.path, args.content);
        touch(args.path);
        return null;
      case 'file_identity':
        return identity(args.path);
      case 'save_text_file':
        if (fake.writeDelayMs) await sleep(fake.writeDelayMs);
        if (fake.failWrites) throw fake.failWrites;
        if (identity(args.path) !== args.expected) throw 'The file has changed on disk.';
        files.set(args.path, args.content);
        touch(args.path);
        return identity(args.path);
      // Files in other encodings: the stand-in's files are all UTF-8 text, and have no .editorconfig.
      case 'read_encoded_file':
        if (!files.has(args.path)) throw ENOENT;
        return {
          text: files.get(args.path),
          encoding: args.encoding || 'UTF-8',
          bom: false,
          decidedBy: args.encoding ? 'chosen' : 'utf8',
          confidence: 0,
        };
      case 'save_encoded_file':
        if (fake.failWrites) throw fake.failWrites;
        if (identity(args.path) !== args.expected) throw 'The file has changed on disk.';
        files.set(args.path, args.content);
        touch(args.path);
        return identity(args.path);
      case 'editorconfig_properties':
        return {};
      case 'recovery_save':
        fake.journal.set(args.key, {
          key: args.key,
          path: args.path,
          name: args.name,
          language: args.language,
          content: args.content,
        });
        return null;
      case 'recovery_discard':
        fake.journal.delete(args.key);
        return null;
      case 'recovery_load': {
        const damaged = fake.journalDamaged;
        fake.journalDamaged = 0;
        return { documents: [...fake.journal.values()], damaged };
      }
      case 'shell.watch.add':
        fake.watched.add(args.path);
        return null;
      case 'shell.watch.remove':
        fake.watched.delete(args.path);
        return null;
      case 'create_text_file':
        if (files.has(args.path)) throw 'File already exists.';
        files.set(args.path, '');
        touch(args.path);
        return null;
      case 'create_directory':
        if (files.has(args.path) || dirs.has(args.path)) throw 'File exists (os error 17)';
        dirs.add(args.path);
        return null;
      case 'rename_path': {
        if (!files.has(args.path) && !dirs.has(args.path)) throw ENOENT;
        if (files.has(args.newPath) || dirs.has(args.newPath)) throw 'Destination already exists.';
        const moved = (p) =>
          p === args.path
            ? args.newPath
            : p.startsWith(args.path + '/')
              ? args.newPath + p.slice(args.path.length)
              : null;
        for (const [p, text] of [...files]) {
          const to = moved(p);
          if (to !== null) (files.delete(p), files.set(to, text), touch(to));
        }
        for (const p of [...dirs]) {
          const to = moved(p);
          if (to !== null) (dirs.delete(p), dirs.add(to));
        }
        return null;
      }
      case 'delete_path':
        if (!files.has(args.path) && !dirs.has(args.path)) throw ENOENT;
        for (const p of [...files.keys()]) if (p === args.path || p.startsWith(args.path + '/')) files.delete(p);
        for (const p of [...dirs]) if (p === args.path || p.startsWith(args.path + '/')) dirs.delete(p);
        return null;
      case 'search_in_workspace': {
        // Case-insensitive, one hit per line, like the host's search.
        if (fake.searchDelayMs) await sleep(fake.searchDelayMs);
        const needle = args.query.toLowerCase();
        const hits = [];
        for (const [p, text] of [...files].sort(([a], [b]) => a.localeCompare(b))) {
          if (!p.startsWith(args.rootPath + '/')) continue;
          text.split('\n').forEach((line, i) => {
            const at = line.toLowerCase().indexOf(needle);
            if (at >= 0) hits.push({ filePath: p, line: i + 1, column: at + 1, preview: line.trim() });
          });
        }
        // The host stops at 200 hits.
        return hits.slice(0, 200);
      }
      // Find in files: the whole answer in one part, in the tree's order (folders first).
      case 'find_in_files': {
        if (fake.searchDelayMs) await sleep(fake.searchDelayMs);
        const { query, matchCase, wholeWord, regex } = args.request;
        let pattern;
        try {
          pattern = new RegExp(regex ? query : query.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'), matchCase ? 'gu' : 'giu');
        } catch (error) {
          throw String(error.message);
        }
        const word = /[\p{L}\p{N}_]/u;
        const order = (a, b) => {
          const x = a.split('/');
          const y = b.split('/');
          for (let i = 0; ; i += 1) {
            if (x[i] === y[i]) continue;
            const xFolder = i < x.length - 1;
            const yFolder = i < y.length - 1;
            if (xFolder !== yFolder) return xFolder ? -1 : 1;
            return x[i].toLowerCase() < y[i].toLowerCase() ? -1 : 1;
          }
        };
        const found = [];
        for (const [p, text] of [...files].sort(([a], [b]) => order(a, b))) {
          if (!p.startsWith(args.rootPath + '/')) continue;
          const lines = [];
          let count = 0;
          text.split('\n').forEach((line, i) => {
            const matches = [...line.matchAll(pattern)]
              .filter(
                (m) =>
                  !wholeWord || (!word.test(line[m.index - 1] ?? '') && !word.test(line[m.index + m[0].length] ?? '')),
              )
              .map((m) => [m.index, m.index + m[0].length]);
            if (matches.length === 0) return;
            count += matches.length;
            lines.push({ line: i + 1, text: line, offset: 0, matches });
          });
          if (count > 0)
            found.push({ path: p, relativePath: p.slice(args.rootPath.length + 1), identity: 'i', count, lines });
        }
        fake.found = {
          files: found,
          matches: found.reduce((n, f) => n + f.count, 0),
          fileCount: found.length,
          more: false,
          done: true,
        };
        return { search: String(calls.length) };
      }
      case 'find_in_files_results':
        return fake.found;
      case 'find_in_files_cancel':
        return null;
      // Replacing is the host's own (its disk checks and undo); no browser test replaces.
      case 'replace_in_files':
      case 'replace_in_text':
      case 'undo_replace_in_files':
        throw 'replacing is not offered by the stand-in host';
      // (end of find in files)
      case 'open_print_preview':
        if (fake.failPrint) throw fake.failPrint;
        // The host answers with the path of the file it wrote.
        return `/tmp/vellix-print-${args.name}-1765600000000.html`;
      case 'load_settings':
        if (fake.settingsError) throw fake.settingsError;
        if (fake.settings === null) throw ENOENT;
        return JSON.parse(JSON.stringify(fake.settings));
      case 'save_settings':
        fake.settings = JSON.parse(JSON.stringify(args.settings));
        return null;
      case 'load_session':
        return fake.session === null ? null : JSON.parse(JSON.stringify(fake.session));
      case 'save_session':
        if (typeof args.session !== 'object' || args.session === null || Array.isArray(args.session)) {
          throw 'invalid argument `session` for command `save_session`: expected an object';
        }
        fake.session = JSON.parse(JSON.stringify(args.session));
        return null;
      case 'shell.dialog.open':
        return fake.openDialogAnswers.length ? fake.openDialogAnswers.shift() : null;
      case 'shell.dialog.save':
        fake.saveDialogDefaults.push(args.defaultPath);
        return fake.saveDialogAnswers.length ? fake.saveDialogAnswers.shift() : null;
      case 'shell.dialog.message':
      case 'shell.opener.open_url':
      case 'shell.opener.reveal':
      case 'shell.clipboard.write_text':
        return null;
      case 'shell.window.set_close_guard':
        fake.closeGuard = !!args.enabled;
        return null;
      case 'shell.window.set_unsaved_work':
        fake.unsavedWork = !!args.unsaved;
        return null;
      case 'shell.window.close':
        setTimeout(() => fake.requestClose(), 0);
        return null;
      case 'shell.window.destroy':
        fake.destroyed = true;
        return null;
      case 'shell.page.release_memory':
        fake.memoryReleases = (fake.memoryReleases ?? 0) + 1;
        return null;
      default:
        throw `Unknown command: ${command}`;
    }
  }

  const entries = new Map([...contract.commands, ...contract.shell_services].map((entry) => [entry.name, entry]));
  const codes = new Map(contract.error_codes.map((entry) => [entry.text, entry.code]));
  // The host's refusal of a call, or null.
  function refusal(command, args) {
    const entry = entries.get(command);
    if (!entry)
      return command.startsWith('shell.')
        ? `shell service \`${command}\` is not allowed for this page`
        : `command \`${command}\` not found`;
    if (command.startsWith('shell.')) return null;
    for (const { name, type } of entry.args) {
      const value = args[name];
      const invalid = (problem) => `invalid argument \`${name}\` for command \`${command}\`: ${problem}`;
      if (value === undefined) {
        if (type === 'optional_string') continue;
        return invalid(`missing required key \`${name}\``);
      }
      if (
        type === 'object'
          ? typeof value !== 'object' || value === null || Array.isArray(value)
          : typeof value !== 'string'
      ) {
        return invalid(type === 'object' ? 'expected an object' : 'expected a string');
      }
      if (type === 'path' && !value.startsWith('/')) return invalid('expected an absolute path beginning with "/"');
    }
    return null;
  }
  async function answer(command, args) {
    calls.push({ command, args: JSON.parse(JSON.stringify(args)), at: performance.now() });
    const refused = refusal(command, args);
    if (refused) throw refused;
    return run(command, args);
  }

  window.__FAKE_HOST__ = fake;
  window.__VELLIX_HOST__ = {
    invoke(command, args = {}) {
      return answer(command, args);
    },
    // As the host's bridge: the error text with its code, where it has one.
    call(command, args = {}) {
      return answer(command, args).catch((error) => {
        const text = String(error);
        throw codes.has(text) ? { error: text, code: codes.get(text) } : { error: text };
      });
    },
    async listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      const entry = (payload) => handler(payload);
      listeners.get(event).add(entry);
      return () => listeners.get(event).delete(entry);
    },
  };
})();
