// Opens the production build in chromium with the mock bridge, one fresh browser context per page.
import { mkdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, afterEach, beforeAll, expect } from "vitest";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { launchChromium } from "./browser.mjs";
import { serveDist } from "./static-server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const uiRoot = resolve(here, "..", "..");
export const distDir = process.env.KESTOVA_UI_DIST ?? join(uiRoot, "dist");
export const artefactDir = process.env.KESTOVA_UI_ARTEFACTS ?? join(uiRoot, "..", "build", "artefacts", "ui");
const mockBridge = join(here, "mock-bridge.js");

export interface MockConfig {
  signedIn?: boolean;
  withData?: boolean;
  firstSyncCompleted?: boolean;
  running?: boolean;
  profile?: { display_name: string; full_name: string | null };
  claude?: Record<string, unknown>;
  exeProblem?: string | null;
  version?: string;
  update?: { version: string } | null;
  holders?: boolean;
  lastError?: { kind: string; message: string; at: string } | null;
  lastSuccessMinutesAgo?: number | null;
  answerDelayMs?: number;
}

export interface OpenOptions {
  colorScheme?: "light" | "dark";
  /** Local storage entries present before the page first loads. */
  storage?: Record<string, string>;
  /** Runs in the page before the mock bridge, e.g. to hold a command from the first request on. */
  before?: string;
  viewport?: { width: number; height: number };
  waitFor?: "signin" | "dashboard" | "none";
}

export interface Call {
  id: number;
  cmd: string;
  args: Record<string, unknown>;
}

export class App {
  readonly errors: string[] = [];
  constructor(readonly page: Page) {}

  /** Runs a function against window.__mock in the page. */
  mock<T>(fn: string): Promise<T> {
    return this.page.evaluate(`(() => { const mock = window.__mock; return (${fn}); })()`) as Promise<T>;
  }
  emit(name: string, payload: unknown = null) {
    return this.page.evaluate(([n, p]) => (window as any).__mock.emit(n, p), [name, payload] as const);
  }
  calls(cmd?: string): Promise<Call[]> {
    return this.page.evaluate(
      (name) => (window as any).__mock.calls.filter((c: Call) => !name || c.cmd === name).map((c: Call) => ({ ...c })),
      cmd ?? null,
    );
  }
  count(cmd: string): Promise<number> {
    return this.page.evaluate((name) => (window as any).__mock.count(name), cmd);
  }
  violations(): Promise<string[]> {
    return this.page.evaluate(() => [...(window as any).__mock.violations]);
  }
  button(name: string | RegExp) {
    return this.page.getByRole("button", { name, exact: typeof name === "string" });
  }
  text(text: string | RegExp) {
    return this.page.getByText(text, { exact: typeof text === "string" });
  }
  async shot(name: string) {
    mkdirSync(artefactDir, { recursive: true });
    await this.page.screenshot({ path: join(artefactDir, `${name}.png`), animations: "disabled" });
  }
}

/** Sets up the server and browser for one test file and hands out pages. */
export function useApp() {
  let server: { url: string; close: () => Promise<void> } | undefined;
  let browser: Browser | undefined;
  const open: Array<{ context: BrowserContext; app: App }> = [];

  beforeAll(async () => {
    server = await serveDist(distDir);
    browser = await launchChromium();
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  afterEach(async () => {
    const opened = open.splice(0);
    try {
      for (const { app } of opened) {
        expect(app.errors, "page errors").toEqual([]);
        expect(await app.violations(), "bridge protocol violations").toEqual([]);
      }
    } finally {
      for (const { context } of opened) await context.close();
    }
  });

  return async function openApp(config: MockConfig = {}, options: OpenOptions = {}): Promise<App> {
    if (!browser || !server) throw new Error("useApp() must run inside a describe block");
    const context = await browser.newContext({
      viewport: options.viewport ?? { width: 1280, height: 900 },
      colorScheme: options.colorScheme ?? "light",
      locale: "en-US",
      reducedMotion: "reduce",
    });
    const seed = JSON.stringify(options.storage ?? {});
    await context.addInitScript({
      content:
        `window.__mockConfig = ${JSON.stringify(config)};` +
        `if (!sessionStorage.getItem("__seeded")) { sessionStorage.setItem("__seeded", "1");` +
        ` for (const [k, v] of Object.entries(${seed})) localStorage.setItem(k, v); }`,
    });
    await context.addInitScript({ path: mockBridge });
    if (options.before) await context.addInitScript({ content: options.before });
    const page = await context.newPage();
    const app = new App(page);
    page.on("pageerror", (error) => app.errors.push(String(error)));
    page.on("console", (message) => {
      if (message.type() === "error" && !/^(Update check failed|Install failed)/.test(message.text())) {
        app.errors.push(`console: ${message.text()}`);
      }
    });
    const origin = server.url;
    page.on("request", (request) => {
      const url = request.url();
      if (!url.startsWith(origin) && !url.startsWith("data:") && !url.startsWith("blob:")) {
        app.errors.push(`request outside the app: ${url}`);
      }
    });
    open.push({ context, app });
    await page.goto(server.url, { waitUntil: "domcontentloaded" });
    const wait = options.waitFor ?? (config.signedIn === false ? "signin" : "dashboard");
    if (wait === "signin") await app.button("Sign in with Garmin").waitFor();
    if (wait === "dashboard") await app.button("Sign out").waitFor();
    return app;
  };
}
