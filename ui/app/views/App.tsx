// The page: utility bar, sidebar and editor panel, then the overlays.
import { lazy, Suspense, useEffect, useState, type CSSProperties } from 'react';
import { SettingsDrawer } from './settingsDrawer';
import { pageThemeClass } from '../base/themes';
import { useSystemAppearance } from '../base/systemAppearance';
import { zoomShown } from '../base/zoom';
import { ClosePrompt } from './closePrompt';
import { CommandPalette } from './commandPalette';
import { KeyboardShortcuts } from './keyboardShortcuts';
import { DiskNoticeBar, SaveConflictPrompt } from './diskNotice';
import { documents } from '../services/services';
import { getEditorHandle, loadEditorModule } from '../state/editorBridge';
import { findInlineMatches, INLINE_MATCHES_SHOWN } from '../base/inlineMatches';
import { subscribe } from '../base/hostClient';
import { dispatchNativeCommand } from '../services/menuCommands';
import { clearBanner, usePage } from '../state/pageState';
import { bannerRole } from '../services/saveNotices';
import { Sidebar } from './sidebar';
import { StatusBar } from './statusBar';
import { activeTab, useUi } from '../state/store';
import { TabBar } from './tabBar';
import { DeleteConfirmation, FileActionDialog, WorkspaceContextMenu } from './treeMenus';
import { WelcomeScreen } from './welcome';
import { windowTitle } from '../services/workbench';

const EditorView = lazy(loadEditorModule);

function UtilityBar() {
  const currentFileQuery = useUi((state) => state.currentFileQuery);
  const workspaceQuery = useUi((state) => state.workspaceQuery);
  const setCurrentFileQuery = useUi((state) => state.setCurrentFileQuery);
  const setWorkspaceQuery = useUi((state) => state.setWorkspaceQuery);
  const setSidebarOpen = useUi((state) => state.setSidebarOpen);
  const setSidebarMode = useUi((state) => state.setSidebarMode);
  return (
    <div className="utility-bar" aria-hidden="true">
      <input
        className="utility-input utility-file-query"
        tabIndex={-1}
        placeholder="Find in current file"
        value={currentFileQuery}
        onChange={(event) => setCurrentFileQuery(event.target.value)}
      />
      <input
        className="utility-input utility-workspace-query"
        tabIndex={-1}
        placeholder="Search in workspace"
        value={workspaceQuery}
        onChange={(event) => {
          setSidebarOpen(true);
          setSidebarMode('search');
          setWorkspaceQuery(event.target.value);
        }}
      />
    </div>
  );
}

function ErrorBanner() {
  const message = usePage((state) => state.bannerMessage);
  if (message === null) return null;
  return (
    <div className="open-error-region" role={bannerRole(message)}>
      <button type="button" className="open-error" onClick={clearBanner}>
        {message}
      </button>
    </div>
  );
}

function InlineResults() {
  const tab = useUi(activeTab);
  const query = useUi((state) => state.currentFileQuery);
  if (!tab) return null;
  // The text is copied out of the editor only while there is a query; the tab's record changes after each pause in typing.
  if (query.trim() === '') return null;
  const matches = findInlineMatches(documents.textOf(tab), query, tab.path || tab.name).slice(0, INLINE_MATCHES_SHOWN);
  if (matches.length === 0) return null;
  return (
    <div className="inline-results">
      {matches.map((match) => (
        <button
          key={match.line}
          type="button"
          className="inline-result"
          onClick={() => getEditorHandle()?.revealPosition(match.line, match.column)}
        >
          <span className="inline-result-position">{`${match.line}:${match.column}`}</span>
          <span className="inline-result-preview">{match.preview}</span>
        </button>
      ))}
    </div>
  );
}

function EditorLoading() {
  return (
    <div className="editor-loading" role="status">
      <span className="editor-loading-bar" />
      Loading editor…
    </div>
  );
}

function EditorBody() {
  const hasDocument = useUi((state) => activeTab(state) !== null);
  // The editor is loaded with the first document and then kept, hidden while no tab is open.
  const [editorWanted, setEditorWanted] = useState(hasDocument);
  if (hasDocument && !editorWanted) setEditorWanted(true);
  return (
    <div className="editor-body">
      <ErrorBanner />
      <DiskNoticeBar />
      {editorWanted && (
        <Suspense fallback={hasDocument ? <EditorLoading /> : null}>
          <EditorView />
        </Suspense>
      )}
      {hasDocument ? <InlineResults /> : <WelcomeScreen />}
    </div>
  );
}

/**
 * Menu commands reach the page for as long as it lives. A command reads the state it needs when it
 * runs, so the subscription does not follow the state: the shell does not re-render with every tab.
 */
function useMenuCommands() {
  useEffect(() => subscribe('native-menu-command', (id) => typeof id === 'string' && dispatchNativeCommand(id)), []);
}

/** The page's title names the document shown; the host puts it on the window and its header bar. */
function WindowTitle() {
  const title = useUi(windowTitle);
  useEffect(() => {
    document.title = title;
  }, [title]);
  return null;
}

export function App() {
  const theme = useUi((state) => state.settings.theme);
  const isSidebarOpen = useUi((state) => state.isSidebarOpen);
  const sidebarWidth = usePage((state) => state.sidebarWidth);
  const zoom = useUi((state) => zoomShown(state.settings.zoom));
  const appearance = useSystemAppearance();
  useMenuCommands();

  const classes = ['app-shell', pageThemeClass(theme, appearance)];
  if (!isSidebarOpen) classes.push('sidebar-collapsed');
  const style = { '--sidebar-width': `${sidebarWidth}px` } as CSSProperties & Record<string, string>;
  // The page is scaled as a whole, editor included. A transform, not CSS zoom: WebKit reports
  // pointer positions in zoomed pixels and element boxes in unzoomed ones under CSS zoom, which puts
  // the editor's clicks on the wrong line, while under a transform both are what the screen shows.
  if (zoom !== 100) {
    classes.push('zoomed');
    style['--page-zoom'] = String(zoom / 100);
  }

  return (
    <main className={classes.join(' ')} style={style}>
      <WindowTitle />
      {/* The window's title for a screen reader's list of headings; drawn, the window has its own. */}
      <h1 className="visually-hidden">Vellix Editor</h1>
      <UtilityBar />
      <section className="layout">
        <Sidebar />
        <div className="editor-panel">
          <TabBar />
          <EditorBody />
          <StatusBar />
        </div>
      </section>
      <CommandPalette />
      <WorkspaceContextMenu />
      <FileActionDialog />
      <ClosePrompt />
      <SaveConflictPrompt />
      <DeleteConfirmation />
      <SettingsDrawer />
      <KeyboardShortcuts />
    </main>
  );
}
