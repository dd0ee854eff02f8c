// What the status bar's format items and their palette commands do to the document shown:
// reopen or save it in another encoding, convert its line ends, change its indentation.
import {
  chooseEncoding,
  encodingOf,
  getFormatEditor,
  isUtf8,
  noteEncoding,
  openFormatPicker,
  type FormatPicker,
} from '../state/documentFormat';
import * as host from '../base/hostClient';
import { dismissMixedLineEnds } from '../state/lineEnds';
import { showBanner, showStatusMessage } from '../state/pageState';
import { diskSync, documents } from './services';
import { activeTab, documentIdentity, getUiState, isDirty, type LineEnd } from '../state/store';

const shownTab = () => activeTab(getUiState());
const isUnicode = (encoding: string) => /^utf-?(8|16|32)/i.test(encoding);

/** Opens one of the status bar's lists, over the document shown. */
export function showFormatPicker(picker: FormatPicker): void {
  if (!shownTab()) return;
  if (getUiState().isPaletteOpen) getUiState().setPaletteOpen(false);
  openFormatPicker(picker);
}

/** Reads the file again in `encoding`, from now on. Unsaved changes are never dropped for it. */
export async function reopenWithEncoding(encoding: string): Promise<void> {
  const tab = shownTab();
  if (!tab?.path) return;
  documents.syncActiveTabFromEditor();
  const current = getUiState().tabs.find((open) => open.id === tab.id);
  if (!current) return;
  if (isDirty(current)) {
    showBanner(`${tab.name} has unsaved changes: save or undo them before reopening it in another encoding.`);
    return;
  }
  try {
    // Read once first, so that bytes the encoding cannot read say so instead of leaving the text as it was.
    await host.readEncodedFile(tab.path, encoding);
  } catch (error) {
    showBanner(`${tab.name}: ${host.errorText(error)}`);
    return;
  }
  chooseEncoding(tab.path, encoding);
  await diskSync.reloadFromDisk(tab.id);
}

/** Saves the document in `encoding`; the file is read in it from now on. */
export async function saveWithEncoding(encoding: string): Promise<void> {
  const tab = shownTab();
  if (!tab) return;
  if (!tab.path) {
    showStatusMessage('Save the document once before choosing its encoding.');
    return;
  }
  const path = tab.path;
  const before = encodingOf(path);
  const chosenBefore = encoding;
  noteEncoding(path, { encoding, bom: (before?.bom ?? false) && isUnicode(encoding), decidedBy: 'chosen' });
  const saved = await documents.saveTab(tab);
  if (saved === null) {
    // Cancelled or failed: the file is still in the encoding it had.
    noteEncoding(path, before);
    return;
  }
  // Saved in UTF-8 instead when asked: a later read decides by the bytes again.
  const now = encodingOf(saved)?.encoding ?? chosenBefore;
  chooseEncoding(saved, isUtf8(now) ? null : now);
}

export function convertLineEnds(lineEnd: LineEnd): void {
  const tab = shownTab();
  if (!tab) return;
  if (getFormatEditor()?.convertLineEnds(documentIdentity(tab), lineEnd) && tab.path) dismissMixedLineEnds(tab.path);
}

export function setIndentation(insertSpaces: boolean, tabSize: number): void {
  const tab = shownTab();
  if (tab) getFormatEditor()?.setIndentation(documentIdentity(tab), { insertSpaces, tabSize });
}
