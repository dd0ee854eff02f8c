// The tab strip above the editor.
import { useEffect, useRef, type MouseEvent, type WheelEvent } from 'react';
import { documents } from './services';
import { usePage } from './pageState';
import { isDirty, useUi } from './store';

/** A plain vertical wheel scrolls the strip sideways; it has nothing to scroll vertically. */
function scrollStrip(event: WheelEvent<HTMLDivElement>): void {
  if (event.shiftKey || event.ctrlKey || Math.abs(event.deltaX) >= Math.abs(event.deltaY)) return;
  const strip = event.currentTarget;
  // Lines and pages become pixels roughly as the browser scrolls them.
  const unit = event.deltaMode === 1 ? 16 : event.deltaMode === 2 ? strip.clientWidth : 1;
  strip.scrollLeft += event.deltaY * unit;
}

export function TabBar() {
  const tabs = useUi((state) => state.tabs);
  const activeTabId = useUi((state) => state.workspace.activeTabId);
  const setActiveTab = useUi((state) => state.setActiveTab);
  const keepTab = useUi((state) => state.keepTab);
  const strip = useRef<HTMLDivElement>(null);

  useEffect(() => {
    strip.current?.querySelector('.tab.active')?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }, [activeTabId, tabs.length]);
  const notices = usePage((state) => state.diskNotices);

  return (
    <div className="tabs" ref={strip} onWheel={scrollStrip}>
      {/* The list holds the tabs only; the new-file button follows it in the strip. */}
      <div className="tab-list" role="tablist" aria-label="Open documents">
      {tabs.map((tab) => {
        const classes = ['tab'];
        if (tab.id === activeTabId) classes.push('active');
        if (tab.preview && !isDirty(tab)) classes.push('preview');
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
            aria-label={isDirty(tab) ? `${tab.name}, unsaved changes` : tab.name}
            className={classes.join(' ')}
            title={deleted ? `${tab.path} (deleted on disk)` : tab.path || tab.name}
            onClick={() => setActiveTab(tab.id)}
            onDoubleClick={(event) => {
              if (!(event.target as Element).closest('.tab-close')) keepTab(tab.id);
            }}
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
            {isDirty(tab) && <span className="tab-dirty" aria-hidden="true">•</span>}
            {/* The middle button and Ctrl+W close a tab without the pointer's mark. */}
            <span className="tab-close" onClick={closeTab} aria-hidden="true">
              ×
            </span>
          </button>
        );
      })}
      </div>
      <button type="button" className="new-tab-button" title="New File" aria-label="New file" onClick={() => documents.newUntitledTab()}>
        <span aria-hidden="true">+</span>
      </button>
    </div>
  );
}
