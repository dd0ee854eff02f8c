import { launchApp, startXvfb } from '/work/main/e2e/lib/harness.mjs';
const x = await startXvfb();
for (const bin of process.argv.slice(2)) {
  const fcps = [];
  for (let i = 0; i < 3; i++) {
  const app = await launchApp({display: x.display, binary: bin});
  const r = await app.waitFor(() => {
    const p = performance.getEntriesByType('paint').find(e => e.name === 'first-contentful-paint');
    return p ? { fcp: p.startTime } : null;
  }, 30000);
  fcps.push(Math.round(r.fcp));
  await app.quit(); app.cleanup();
  }
  console.log(bin, fcps);
}
x.stop();
