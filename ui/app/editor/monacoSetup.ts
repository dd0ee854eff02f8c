// Loads the bundled Monaco instance, wires its five workers and binds the
// React wrapper's loader to it, so nothing is ever fetched from a CDN.
// JSON registers right after plain text, ahead of the other languages, so
// the registry's order decides shared file extensions the intended way.
import 'monaco-editor/language/json/monaco.contribution';
import * as monaco from 'monaco-editor';
import { loader } from '@monaco-editor/react';
import EditorWorker from 'monaco-editor/editor/editor.worker?worker';
import JsonWorker from 'monaco-editor/language/json/json.worker?worker';
import CssWorker from 'monaco-editor/language/css/css.worker?worker';
import HtmlWorker from 'monaco-editor/language/html/html.worker?worker';
import TsWorker from 'monaco-editor/language/typescript/ts.worker?worker';
import { markAgain } from '../base/performanceMarks';
import { languageWorkerStoppers, stopWorkersWhenUnused } from './monacoInternals';

export function createWorkerFor(label: string): Worker {
  const options = { name: label };
  switch (label) {
    case 'json':
      return new JsonWorker(options);
    case 'css':
    case 'scss':
    case 'less':
      return new CssWorker(options);
    case 'html':
    case 'handlebars':
    case 'razor':
      return new HtmlWorker(options);
    case 'typescript':
    case 'javascript':
      return new TsWorker(options);
    default:
      return new EditorWorker(options);
  }
}

// A performance mark when a worker first answers, so start-up measurements and tests can see
// that the workers run in their own threads. Only the latest is kept: the editor's worker ends
// whenever the last document closes, and starts again with the next.
function markFirstAnswer(worker: Worker, label: string): Worker {
  worker.addEventListener('message', () => markAgain(`vellix:worker-answered:${label}`), { once: true });
  // And when it is stopped, which a language's worker is when no document of the language is left.
  const terminate = worker.terminate.bind(worker);
  worker.terminate = () => {
    markAgain(`vellix:worker-stopped:${label}`);
    terminate();
  };
  return worker;
}

self.MonacoEnvironment = {
  getWorker: (_workerId: string, label: string) => markFirstAnswer(createWorkerFor(label), label),
};

// Under WebDriver only, the benchmarks reach the editor instance to time model creation in the
// same page and read the editor's own text.
if (typeof navigator !== 'undefined' && navigator.webdriver) {
  (globalThis as { __VELLIX_MONACO__?: typeof monaco }).__VELLIX_MONACO__ = monaco;
}

// A language service's worker, and its memory, only while a document of its language is open.
stopWorkersWhenUnused(monaco.editor, languageWorkerStoppers(monaco));

loader.config({ monaco });
void loader.init();

export { monaco };
