// Waiting in the page checks: a pause, and a condition with a guard against a hang.
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits for `test` to hold; a guard against a hang, not a measure of speed.
export async function until(what, test, ms = 30000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await test()) return;
    await sleep(50);
  }
  throw new Error(`never: ${what}`);
}
