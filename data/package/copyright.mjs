// Writes the package's copyright file (Debian's machine-readable format) from the page's lock
// file, so that it names every part the asset store bundles: each package the page build takes
// in (those not marked "dev"), its copyright lines from its own licence file, and each licence's
// text once. The parts that do not come from npm (the editor itself, the font, the TypeScript
// inside the editor component's worker) are listed in data/package/other-parts.json.
//   node copyright.mjs <ui folder> <other-parts.json> <output>
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [uiFolder, otherPartsFile, output] = process.argv.slice(2);
if (!output) {
  console.error('usage: copyright.mjs <ui folder> <other-parts.json> <output>');
  process.exit(2);
}

const lock = JSON.parse(readFileSync(join(uiFolder, 'package-lock.json'), 'utf8'));
const other = JSON.parse(readFileSync(otherPartsFile, 'utf8'));

// Licences whose text every Debian system has in /usr/share/common-licenses.
const COMMON = { 'Apache-2.0': 'Apache-2.0', 'MPL-2.0': 'MPL-2.0', 'GPL-3+': 'GPL-3' };

const fail = (message) => {
  console.error(`copyright.mjs: ${message}`);
  process.exit(1);
};

// "(MPL-2.0 OR Apache-2.0)" in the format's own words: "MPL-2.0 or Apache-2.0".
const dep5Licence = (spdx) => spdx.replace(/^\((.*)\)$/, '$1').replace(/ OR /g, ' or ').replace(/ AND /g, ' and ');
const licenceNames = (expression) => expression.split(/ or | and /).map((name) => name.trim());

function licenceFile(folder) {
  const name = readdirSync(folder).find((file) => /^(licen[cs]e|copying)(\.(md|txt))?$/i.test(file));
  return name ? readFileSync(join(folder, name), 'utf8') : null;
}

// One text block of a field: blank lines become " .", every line indented by one space.
const block = (text) =>
  text
    .replace(/\r\n/g, '\n')
    .trim()
    .split('\n')
    .map((line) => (line.trim() === '' ? ' .' : ` ${line.replace(/\s+$/, '')}`))
    .join('\n');

const stanzas = [];
const licenceTexts = new Map(); // name -> text (without the copyright lines)

for (const part of other.parts) {
  stanzas.push({ files: part.files, copyright: part.copyright, licence: part.license, comment: part.comment });
}
for (const [name, text] of Object.entries(other.licenses)) licenceTexts.set(name, text);

const bundled = Object.entries(lock.packages)
  .filter(([path, entry]) => path.startsWith('node_modules/') && !entry.dev && !entry.devOptional)
  .sort(([a], [b]) => a.localeCompare(b));
for (const [path, entry] of bundled) {
  const name = path.slice('node_modules/'.length);
  if (!entry.license) fail(`${name} has no licence in the lock file`);
  const licence = dep5Licence(entry.license);
  const folder = join(uiFolder, path);
  const text = existsSync(folder) ? licenceFile(folder) : null;
  if (text === null) fail(`${name}: no licence file in ${folder} (run scripts/setup)`);
  const lines = text.split('\n').filter((line) => /^\s*copyright\b/i.test(line) && /\d{4}|\(c\)|©/i.test(line));
  const copyright = lines.length > 0 ? lines.map((line) => line.trim().replace(/^copyright\s*(\(c\)|©)?\s*/i, '')).join('\n') : `the ${name} authors`;
  stanzas.push({ files: `ui/${path}/*`, copyright, licence, comment: `${name} ${entry.version}, bundled in the page.` });
  for (const single of licenceNames(licence)) {
    if (licenceTexts.has(single) || COMMON[single]) continue;
    // The package's own text, its copyright lines left to the stanza above.
    licenceTexts.set(single, text.split('\n').filter((line) => !lines.includes(line)).join('\n'));
  }
}

let out = `Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${other.name}
Upstream-Contact: ${other.contact}
Source: ${other.source}
`;
for (const stanza of stanzas) {
  out += `\nFiles: ${stanza.files}\nCopyright: ${block(stanza.copyright).trimStart()}\nLicense: ${stanza.licence}\n`;
  if (stanza.comment) out += `Comment: ${block(stanza.comment).trimStart()}\n`;
}
const used = new Set(stanzas.flatMap((stanza) => licenceNames(stanza.licence)));
for (const name of [...used].sort()) {
  if (COMMON[name]) {
    out += `\nLicense: ${name}\n On Debian systems, the full text of this licence is in\n /usr/share/common-licenses/${COMMON[name]}.\n`;
  } else if (licenceTexts.has(name)) {
    out += `\nLicense: ${name}\n${block(licenceTexts.get(name))}\n`;
  } else {
    fail(`no text for the licence ${name}`);
  }
}
writeFileSync(output, out);
