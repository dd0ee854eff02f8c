// The tab strip above the editor.
import type { MouseEvent } from 'react';
import { documents } from './documents';
import { usePage } from './pageState';
import { useUi } from './store';

export function TabBar() {
  const tabs = useUi((state) => state.tabs);
  const activeTabId = useUi((state) => state.workspace.activeTabId);
  const setActiveTab = useUi((state) => state.setActiveTab);
  const notices = usePage((state) => state.diskNotices);

  return (
    <div className="tabs" role="tablist">
      {tabs.map((tab) => {
        const classes = ['tab'];
        if (tab.id === activeTabId) classes.push('active');
        if (tab.preview && !tab.dirty) classes.push('preview');
        const deleted = tab.path !== '' && notices[tab.path] === 'deleted';
        if (deleted) classes.push('deleted-on-disk');
        const closeTab = (event: MouseEvent) => {
          event.stopPropagation();
          documents.requestCloseTab(tab.id);
        };
        return (
          <button
            key={tab.id}
            type="button"
            role="tab"
            aria-selected={tab.id === activeTabId}
            className={classes.join(' ')}
            title={deleted ? `${tab.path} (deleted on disk)` : tab.path || tab.name}
            onClick={() => setActiveTab(tab.id)}
            onMouseDown={(event) => {
              // No autoscroll on the middle button; its click closes the tab.
              if (event.button === 1) event.preventDefault();
            }}
            onAuxClick={(event) => {
              if (event.button === 1) {
                event.preventDefault();
                documents.requestCloseTab(tab.id);
              }
            }}
          >
            <span className="tab-label">{tab.name}</span>
            {tab.dirty && <span className="tab-dirty">•</span>}
            <span className="tab-close" onClick={closeTab} aria-label={`Close ${tab.name}`}>
              ×
            </span>
          </button>
        );
      })}
      <button type="button" className="new-tab-button" title="New File" onClick={() => documents.newUntitledTab()}>
        +
      </button>
    </div>
  );
}
