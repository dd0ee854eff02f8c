import { describe, expect, it, vi } from 'vitest';
import { buildPrintDocument, escapeHtml, printActiveTab, type PrintDeps } from '../../app/services/print';
import type { EditorTab } from '../../app/state/store';

describe('escapeHtml', () => {
  it.each([
    ['a & b', 'a &amp; b'],
    // An entity already in the text prints as itself.
    ['&lt;', '&amp;lt;'],
    ['<b class="x">it\'s</b>', '&lt;b class=&quot;x&quot;&gt;it&#39;s&lt;/b&gt;'],
    ['plain text, tabs\tand ünïcödé', 'plain text, tabs\tand ünïcödé'],
    ['', ''],
  ])('%j', (text, expected) => {
    expect(escapeHtml(text)).toBe(expected);
  });
});

const STYLE_AND_HEAD = (title: string) => `<!doctype html>
<html>
  <head>
    <meta charset="utf-8">
    <title>${title}</title>
    <style>
      :root { color: #1b1f24; font-family: -apple-system, BlinkMacSystemFont, "Helvetica Neue", sans-serif; }
      body { margin: 32px; }
      header { margin-bottom: 20px; padding-bottom: 12px; border-bottom: 1px solid #d8dde5; }
      h1 { margin: 0 0 6px; font-size: 18px; }
      p { margin: 0; color: #5f6b7a; font-size: 11px; word-break: break-all; }
      pre { margin: 0; white-space: pre-wrap; overflow-wrap: anywhere; font: 11px/1.48 "SF Mono", Menlo, Monaco, Consolas, monospace; }
    </style>
  </head>
  <body>
    <header>
`;

const SCRIPT_AND_END = `    <script>
      window.addEventListener("load", () => {
        setTimeout(() => window.print(), 250);
      });
    </script>
  </body>
</html>
`;

describe('buildPrintDocument', () => {
  it('escapes the name, path and text of a document that holds markup', () => {
    const text =
      'if (a < b && c > d) {\n  say("hi", \'there\');\n}\n</script><script>alert(1)</script>\n&lt; stays &lt;\n';
    const html = buildPrintDocument('<a&b>.html', '/w/"q"/<a&b>.html', text);
    expect(html).toBe(
      STYLE_AND_HEAD('&lt;a&amp;b&gt;.html') +
        `      <h1>&lt;a&amp;b&gt;.html</h1>
      <p>/w/&quot;q&quot;/&lt;a&amp;b&gt;.html</p>
    </header>
    <pre>if (a &lt; b &amp;&amp; c &gt; d) {
  say(&quot;hi&quot;, &#39;there&#39;);
}
&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;
&amp;lt; stays &amp;lt;
</pre>
` +
        SCRIPT_AND_END,
    );
    const pre = html.slice(html.indexOf('<pre>') + 5, html.indexOf('</pre>'));
    expect(pre).not.toContain('<');
  });

  it('prints an untitled document under its tab name with "Untitled" beneath', () => {
    expect(buildPrintDocument('untitled', '', 'x')).toBe(
      STYLE_AND_HEAD('untitled') +
        `      <h1>untitled</h1>
      <p>Untitled</p>
    </header>
    <pre>x</pre>
` +
        SCRIPT_AND_END,
    );
  });

  // The HTML parser eats one line break right after <pre>; a text that starts
  // with one gets an extra, or its first empty line would not print.
  it.each([
    ['\nstarts blank', '<pre>\n\nstarts blank</pre>'],
    ['\r\nstarts blank', '<pre>\n\r\nstarts blank</pre>'],
    [' \nno break first', '<pre> \nno break first</pre>'],
    ['', '<pre></pre>'],
  ])('keeps the leading line break of %j', (text, expected) => {
    expect(buildPrintDocument('a', '/a', text)).toContain(expected);
  });
});

describe('printActiveTab', () => {
  const tab: EditorTab = {
    id: '/w/notes.md',
    path: '/w/notes.md',
    name: 'notes.md',
    language: 'markdown',
    content: 'stored text',
    version: 2,
    savedVersion: 1,
    preview: false,
  };

  function deps(over: Partial<PrintDeps> = {}) {
    return {
      activeTab: () => tab,
      currentEditorText: () => 'live text',
      openPrintPreview: vi.fn(async () => '/tmp/vellix-print-notes.md-1.html'),
      showBanner: vi.fn(),
      clearBanner: vi.fn(),
      showStatusMessage: vi.fn(),
      ...over,
    };
  }

  it('sends the live editor text under the tab name and clears the banner', async () => {
    const d = deps();
    await printActiveTab(d);
    expect(d.openPrintPreview).toHaveBeenCalledWith(
      'notes.md',
      buildPrintDocument('notes.md', '/w/notes.md', 'live text'),
    );
    expect(d.clearBanner).toHaveBeenCalled();
    expect(d.showBanner).not.toHaveBeenCalled();
    // The user hears that it worked, and where the file is.
    expect(d.showStatusMessage).toHaveBeenCalledWith('Print preview written to /tmp/vellix-print-notes.md-1.html');
  });

  it('asks for a document when none is active and sends nothing', async () => {
    const d = deps({ activeTab: () => null });
    await printActiveTab(d);
    expect(d.showBanner).toHaveBeenCalledWith('Open a file before printing.');
    expect(d.openPrintPreview).not.toHaveBeenCalled();
  });

  it.each([
    [
      'a host error string as it is',
      'Permission denied (os error 13)',
      'Could not prepare print preview: Permission denied (os error 13)',
    ],
    [
      'an error raised in the page after "Error: "',
      new Error('The desktop runtime is not available.'),
      'Could not prepare print preview: Error: The desktop runtime is not available.',
    ],
  ])('shows %s when the host fails', async (_, error, message) => {
    const d = deps({ openPrintPreview: vi.fn(async () => Promise.reject(error)) });
    await printActiveTab(d);
    expect(d.showBanner).toHaveBeenCalledWith(message);
    expect(d.clearBanner).not.toHaveBeenCalled();
    expect(d.showStatusMessage).not.toHaveBeenCalled();
  });
});
