// The page's side of the bridge against its one definition, contract/bridge.json: the generated
// types, the browser tests' stand-in host, the README's list, and the codes of host errors.
import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import * as host from '../../app/base/hostClient';
// @ts-expect-error -- a plain script without types
import { bridgeTypes, readContract, readmeLists, TYPES_PATH } from '../../scripts/bridge-types.mjs';

interface Entry {
  name: string;
  args: { name: string; type: string }[];
  tests_only?: boolean;
}
const contract = readContract() as { commands: Entry[]; shell_services: Entry[]; events: { name: string }[] };
const entries = new Map([...contract.commands, ...contract.shell_services].map((entry) => [entry.name, entry]));
const read = (path: string) => readFileSync(new URL(path, import.meta.url), 'utf8');

describe('bridge contract', () => {
  it('the page types are generated from the current contract', () => {
    expect(readFileSync(TYPES_PATH as string, 'utf8'), 'run `node scripts/bridge-types.mjs` in ui/').toBe(
      bridgeTypes(readContract()),
    );
  });

  // Each `case 'name':` block of the stand-in host, with the argument keys it reads.
  const standIn = read('../browser/fakeHost.js');
  const blocks = [...standIn.matchAll(/((?:\s*case '[^']+':)+)([\s\S]*?)(?=\n\s*(?:case '|default:))/g)].flatMap(
    (match) => {
      const used = [...new Set([...match[2].matchAll(/\bargs\.(\w+)/g)].map((used) => used[1]))];
      return [...match[1].matchAll(/case '([^']+)':/g)].map((label) => ({ name: label[1], used }));
    },
  );

  it('the stand-in host answers only contract calls, reading only their arguments', () => {
    expect(blocks.length).toBeGreaterThan(0);
    for (const { name, used } of blocks) {
      const entry = entries.get(name);
      expect(entry, `${name} is not in the contract`).toBeDefined();
      expect(
        used.filter((key) => !entry!.args.some((arg) => arg.name === key)),
        name,
      ).toEqual([]);
    }
  });

  it('the stand-in host answers every call the page makes', () => {
    const answered = new Set(blocks.map((block) => block.name));
    const needed = [...entries.values()].filter((entry) => !entry.tests_only).map((entry) => entry.name);
    expect(needed.filter((name) => !answered.has(name))).toEqual([]);
  });

  it("the README's list names exactly the contract's commands, events and services", () => {
    const readme = read('../../../README.md').split('\n');
    for (const line of Object.values(readmeLists(readContract()) as Record<string, string>)) {
      expect(readme, 'run `node scripts/bridge-types.mjs` in ui/').toContain(line);
    }
  });
});

describe('host errors', () => {
  afterEach(() => {
    delete (globalThis as { __VELLIX_HOST__?: unknown }).__VELLIX_HOST__;
  });

  const failWith = (failure: unknown) => {
    (globalThis as { __VELLIX_HOST__?: unknown }).__VELLIX_HOST__ = {
      invoke: () => Promise.reject(new Error('invoke is not used where call is there')),
      call: () => Promise.reject(failure),
      listen: async () => () => {},
    };
  };

  it.each([
    ['a coded error', { error: 'No such file or directory (os error 2)', code: 'not_found' }, 'not_found'],
    ['an error without a code', { error: 'Permission denied (os error 13)' }, undefined],
    ['a code the page does not know', { error: 'Something else.', code: 'elsewhere' }, undefined],
  ])('%s keeps its exact text and gives its code', async (_name, failure, code) => {
    failWith(failure);
    const error: unknown = await host.readTextFile('/w/a').catch((caught: unknown) => caught);
    expect(host.errorText(error)).toBe(failure.error);
    expect(host.errorCode(error)).toBe(code);
  });
});
