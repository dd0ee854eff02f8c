// Writes ui/app/base/bridgeTypes.ts, the page's types of the bridge, and the README's list of names,
// from contract/bridge.json:
//   node scripts/bridge-types.mjs          (from ui/)
// ui/tests/unit/bridgeContract.test.ts fails while either differs from what this makes.
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const CONTRACT_PATH = fileURLToPath(new URL('../../contract/bridge.json', import.meta.url));
export const TYPES_PATH = fileURLToPath(new URL('../app/base/bridgeTypes.ts', import.meta.url));
export const README_PATH = fileURLToPath(new URL('../../README.md', import.meta.url));

const ARG_TYPES = {
  path: 'string',
  string: 'string',
  optional_string: 'string',
  text: 'TextArgument',
  object: 'object',
  boolean: 'boolean',
};

const key = (name) => (/^[A-Za-z_$][\w$]*$/.test(name) ? name : `'${name}'`);

function argsType(entry) {
  if (entry.args.length === 0) return 'Record<string, never>';
  const fields = entry.args.map((arg) => {
    const optional = arg.optional || arg.type === 'optional_string' ? '?' : '';
    return `${key(arg.name)}${optional}: ${ARG_TYPES[arg.type]}`;
  });
  return `{ ${fields.join('; ')} }`;
}

export function bridgeTypes(contract) {
  const out = ['// Generated from contract/bridge.json by ui/scripts/bridge-types.mjs; edit the contract, not this.'];
  for (const [name, from] of Object.entries(contract.imports ?? {})) {
    if (name !== '$comment') out.push(`import type { ${name} } from '${from}';`);
  }
  out.push('', "/** Stands for a string argument given as its pieces (the bridge's `text(pieces)`). */");
  out.push('export interface TextHandle {', '  readonly __textHandle?: never;', '}');
  out.push('/** A string argument: the string, or its pieces as the bridge took them. */');
  out.push('export type TextArgument = string | TextHandle;', '');
  for (const [name, type] of Object.entries(contract.types)) {
    out.push(`/** ${type.$comment} */`, `export interface ${name} {`);
    for (const [field, fieldType] of Object.entries(type.fields)) out.push(`  ${field}: ${fieldType};`);
    out.push('}');
  }
  const table = (title, entries) => {
    out.push('', `export interface ${title} {`);
    for (const entry of entries)
      out.push(`  ${key(entry.name)}: { args: ${argsType(entry)}; result: ${entry.result} };`);
    out.push('}');
  };
  table('Commands', contract.commands);
  table('ShellServices', contract.shell_services);
  out.push('', 'export interface Events {');
  for (const event of contract.events) out.push(`  ${key(event.name)}: ${event.payload};`);
  out.push('}', '');
  out.push(`export type ErrorCode = ${contract.error_codes.map((entry) => `'${entry.code}'`).join(' | ')};`);
  out.push('', '/** The errors the page acts on, by their code. */', 'export const ERROR_CODES = {');
  for (const entry of contract.error_codes) {
    const name = entry.code.replace(/_([a-z])/g, (_, letter) => letter.toUpperCase());
    out.push(`  ${name}: '${entry.code}',`);
  }
  out.push('} as const satisfies Record<string, ErrorCode>;', '');
  return out.join('\n');
}

/** The README's lines naming every command, event and shell service. */
export function readmeLists(contract) {
  const names = (entries) => entries.map((entry) => `\`${entry.name}\``).join(', ');
  return {
    Commands: `Commands: ${names(contract.commands)}.`,
    Events: `Events: ${names(contract.events)}.`,
    'Shell services': `Shell services: ${names(contract.shell_services)}.`,
  };
}

export function readContract() {
  return JSON.parse(readFileSync(CONTRACT_PATH, 'utf8'));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const contract = readContract();
  writeFileSync(TYPES_PATH, bridgeTypes(contract));
  let readme = readFileSync(README_PATH, 'utf8');
  for (const [label, line] of Object.entries(readmeLists(contract))) {
    const pattern = new RegExp(`^${label}: .*$`, 'm');
    if (!pattern.test(readme)) throw new Error(`README.md has no line beginning "${label}: "`);
    readme = readme.replace(pattern, () => line);
  }
  writeFileSync(README_PATH, readme);
}
