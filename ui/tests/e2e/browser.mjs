// Debian's chromium driven by playwright-core: never a downloaded browser.
import { accessSync, constants } from "node:fs";
import { delimiter, join } from "node:path";
import { chromium } from "playwright-core";

/** The chromium on PATH, or the one KESTOVA_CHROMIUM names. */
export function findChromium() {
  if (process.env.KESTOVA_CHROMIUM) return process.env.KESTOVA_CHROMIUM;
  for (const dir of (process.env.PATH ?? "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // Not here.
      }
    }
  }
  throw new Error("No chromium on PATH (Debian: apt-get install chromium), and KESTOVA_CHROMIUM is not set");
}

const isRoot = typeof process.getuid === "function" && process.getuid() === 0;

/**
 * Headless, no first-run, no background traffic. Playwright gives every launch a fresh temporary
 * user-data-dir; the sandbox is turned off only when running as root, where chromium refuses it.
 */
export function launchChromium() {
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    chromiumSandbox: !isRoot,
    args: [
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-quic",
      "--disable-features=Translate,MediaRouter,OptimizationHints",
    ],
  });
}
