// The welcome screen shown while no document is active.
import { documents, openFolderPicker } from '../services/services';
import { parentPath, relativeToRoot } from '../base/languages';
import { lastSegment, useUi } from '../state/store';

export function WelcomeScreen() {
  const recentFiles = useUi((state) => state.settings.recentFiles);
  const root = useUi((state) => state.workspace.rootPath);

  return (
    <div className="welcome-state">
      <div className="welcome-card">
        <img className="welcome-logo" src="./logo.svg" alt="" width={48} height={48} />
        <p className="eyebrow">Vellix Editor</p>
        <h1>Open a file or folder</h1>
        <div className="welcome-actions">
          <button type="button" onClick={() => void openFolderPicker()}>
            Open Folder
          </button>
          <button type="button" onClick={() => void documents.openFilePicker()}>
            Open File
          </button>
        </div>
        {recentFiles.length > 0 && (
          <ul className="recent-list">
            {recentFiles.map((path) => {
              const name = lastSegment(path);
              return (
                <li key={path} className="recent-item">
                  <button type="button" className="recent-main" onClick={() => void documents.openFile(path)}>
                    <strong>{name}</strong>
                    <span className="recent-path">{relativeToRoot(parentPath(path), root)}</span>
                  </button>
                  <button
                    type="button"
                    className="recent-remove"
                    aria-label={`Remove ${name} from recent files`}
                    onClick={() => documents.removeRecentFile(path)}
                  >
                    ×
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </div>
    </div>
  );
}
