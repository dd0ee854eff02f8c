// The six texts under the editor.
import { themeLabel } from '../settings/themes';
import { LARGE_FILE_STATUS } from './largeFile';
import { usePage } from './pageState';
import { activeTab, useUi } from './store';

export function StatusBar() {
  const tab = useUi(activeTab);
  const tabSize = useUi((state) => state.settings.tabSize);
  const autosave = useUi((state) => state.settings.autosave);
  const theme = useUi((state) => state.settings.theme);
  const cursor = usePage((state) => state.cursor);
  const large = usePage((state) => state.largeFileShown);

  return (
    <footer className="status-bar">
      <span className="status-document">{tab ? tab.path || tab.name : 'No active file'}</span>
      {large && <span className="status-large-file">{LARGE_FILE_STATUS}</span>}
      <span className="status-position">{`Ln ${cursor.line}, Col ${cursor.column}`}</span>
      <span className="status-language">{tab ? tab.language : 'plaintext'}</span>
      <span className="status-indent">{`Spaces: ${tabSize}`}</span>
      <span className="status-save-mode">{autosave ? 'Autosave on' : 'Manual save'}</span>
      <span className="status-theme">{themeLabel(theme)}</span>
    </footer>
  );
}
