// The status bar's lists for the document shown (its encoding, to reopen or save it in; its
// indentation) and the question asked when a save cannot keep a character in the file's encoding.
import { useRef } from 'react';
import {
  COMMON_ENCODINGS,
  encodingLabel,
  openFormatPicker,
  useFormat,
  type FormatPicker as PickerKind,
} from '../state/documentFormat';
import { reopenWithEncoding, saveWithEncoding, setIndentation, showFormatPicker } from '../services/formatActions';
import { useFocusTrap } from '../base/focusTrap';

const TITLES: Record<PickerKind, string> = {
  encoding: 'Encoding',
  reopen: 'Reopen with Encoding',
  save: 'Save with Encoding',
  indentation: 'Indentation',
};

const INDENTATIONS: ReadonlyArray<{ insertSpaces: boolean; size: number }> = [
  { insertSpaces: true, size: 2 },
  { insertSpaces: true, size: 4 },
  { insertSpaces: true, size: 8 },
  { insertSpaces: false, size: 2 },
  { insertSpaces: false, size: 4 },
  { insertSpaces: false, size: 8 },
];

export function FormatPicker() {
  const picker = useFormat((state) => state.picker);
  const list = useRef<HTMLDivElement>(null);
  useFocusTrap(list, picker !== null);
  if (picker === null) return null;
  const close = () => openFormatPicker(null);
  const choose = (run: () => void | Promise<void>) => () => {
    close();
    void run();
  };
  let items: Array<{ key: string; label: string; run: () => void }>;
  if (picker === 'encoding') {
    items = [
      { key: 'reopen', label: 'Reopen with Encoding...', run: () => showFormatPicker('reopen') },
      { key: 'save', label: 'Save with Encoding...', run: () => showFormatPicker('save') },
    ];
  } else if (picker === 'indentation') {
    items = INDENTATIONS.map(({ insertSpaces, size }) => ({
      key: `${insertSpaces}-${size}`,
      label: insertSpaces ? `Indent Using Spaces: ${size}` : `Indent Using Tabs, Tab Size: ${size}`,
      run: choose(() => setIndentation(insertSpaces, size)),
    }));
  } else {
    const act = picker === 'reopen' ? reopenWithEncoding : saveWithEncoding;
    items = COMMON_ENCODINGS.map(({ id, label }) => ({ key: id, label, run: choose(() => act(id)) }));
  }
  return (
    <div className="format-picker-overlay" onClick={close}>
      <div
        ref={list}
        className="format-picker"
        role="dialog"
        aria-modal="true"
        aria-label={TITLES[picker]}
        onClick={(event) => event.stopPropagation()}
        onKeyDown={(event) => {
          if (event.key === 'Escape') close();
          if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
            event.preventDefault();
            const buttons = [...(list.current?.querySelectorAll('button') ?? [])];
            const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
            const next = buttons[(at + (event.key === 'ArrowDown' ? 1 : buttons.length - 1)) % buttons.length];
            next?.focus();
          }
        }}
      >
        <h2>{TITLES[picker]}</h2>
        <div className="format-picker-items" role="menu">
          {items.map((item, index) => (
            <button
              key={item.key}
              type="button"
              role="menuitem"
              data-initial-focus={index === 0 ? '' : undefined}
              onClick={item.run}
            >
              {item.label}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}

export function UnencodablePrompt() {
  const question = useFormat((state) => state.unencodable);
  const dialog = useRef<HTMLDivElement>(null);
  useFocusTrap(dialog, question !== null);
  if (!question) return null;
  return (
    <div className="modal-overlay" onClick={() => question.answer('cancel')}>
      <div
        ref={dialog}
        className="confirm-dialog unencodable-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="unencodable-title"
        onClick={(event) => event.stopPropagation()}
        onKeyDown={(event) => {
          if (event.key === 'Escape') question.answer('cancel');
        }}
      >
        <h2 id="unencodable-title">{`${question.name} has characters that ${question.encoding} cannot hold.`}</h2>
        <p>{`Saving in ${encodingLabel('UTF-8')} keeps every character; the file is not written otherwise.`}</p>
        <div className="confirm-buttons">
          <button type="button" className="confirm-primary" onClick={() => question.answer('utf8')}>
            Save as UTF-8
          </button>
          <button type="button" data-initial-focus onClick={() => question.answer('cancel')}>
            Cancel
          </button>
        </div>
      </div>
    </div>
  );
}
