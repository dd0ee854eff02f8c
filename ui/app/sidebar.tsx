// The sidebar: open files and the workspace tree, or the collapsed rail.
import { documents } from './documents';
import { fileIconKind } from './fileIcons';
import { useUi, type FileNode } from './store';

export function FileIcon({ name }: { name: string }) {
  const kind = fileIconKind(name);
  return (
    <span className={`node-icon file-icon file-icon-${kind}`} aria-hidden="true">
      {kind === 'file' ? '' : kind.slice(0, 3)}
    </span>
  );
}

function TreeNode({ node }: { node: FileNode }) {
  const expanded = useUi((state) => state.workspace.expandedNodes.includes(node.path));
  const toggleNode = useUi((state) => state.toggleNode);
  if (!node.isDir) {
    return (
      <button type="button" className="tree-node file-node" title={node.path} onClick={() => void documents.openFile(node.path)}>
        <span className="tree-disclosure" aria-hidden="true" />
        <FileIcon name={node.name} />
        <span className="tree-name">{node.name}</span>
      </button>
    );
  }
  return (
    <div className="tree-group">
      <button type="button" className="tree-node folder-node" title={node.path} onClick={() => toggleNode(node.path)}>
        <span className="tree-disclosure" aria-hidden="true">
          {expanded ? '▾' : '▸'}
        </span>
        <span className="node-icon folder-icon" aria-hidden="true" />
        <span className="tree-name">{node.name}</span>
      </button>
      {expanded && (
        <div className="tree-children">
          {node.children.map((child) => (
            <TreeNode key={child.path} node={child} />
          ))}
        </div>
      )}
    </div>
  );
}

export function Sidebar() {
  const isOpen = useUi((state) => state.isSidebarOpen);
  const setSidebarOpen = useUi((state) => state.setSidebarOpen);
  const tabs = useUi((state) => state.tabs);
  const activeTabId = useUi((state) => state.workspace.activeTabId);
  const setActiveTab = useUi((state) => state.setActiveTab);
  const fileTree = useUi((state) => state.fileTree);

  if (!isOpen) {
    return (
      <button type="button" className="sidebar-rail" title="Show sidebar" onClick={() => setSidebarOpen(true)}>
        Open Files
      </button>
    );
  }

  return (
    <aside className="sidebar">
      <div className="sidebar-header">
        <span className="sidebar-title">Open Files</span>
        <button type="button" className="sidebar-collapse" title="Hide sidebar" onClick={() => setSidebarOpen(false)}>
          ‹
        </button>
      </div>
      <div className="open-files-list" aria-label="Open files">
        {tabs.length === 0 && <p className="empty-copy">No open files.</p>}
        {tabs.map((tab) => {
          const classes = ['open-file-item'];
          if (tab.id === activeTabId) classes.push('active');
          if (tab.preview && !tab.dirty) classes.push('preview');
          return (
            <button key={tab.id} type="button" className={classes.join(' ')} onClick={() => setActiveTab(tab.id)}>
              <FileIcon name={tab.name} />
              <span className="open-file-name">{tab.name}</span>
              {tab.dirty && <span className="open-file-dirty">•</span>}
            </button>
          );
        })}
      </div>
      <p className="section-label">Workspace</p>
      <div className="workspace-tree">
        {fileTree ? <TreeNode node={fileTree} /> : <p className="empty-copy">Open a local folder to browse files.</p>}
      </div>
      <div className="sidebar-resizer" role="separator" aria-orientation="vertical" />
    </aside>
  );
}
