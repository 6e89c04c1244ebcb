// Web UI benchmark: the production bundle's size, and the time from page load to the dashboard's
// charts painted in Debian's chromium, with the mock bridge answering from a fixture year.
//
//   node bench/ui/ui_bench.mjs [DIST_DIR] [RUNS]
//
// DIST_DIR defaults to build/ui/dist (cmake --build build --target kestova_ui_build). Two cases:
// "7 days" is the dashboard as it opens (the last seven days of a year of data); "365 days" answers
// every card with the whole year, so each chart draws 365 points. Figures per case: the time from
// navigation start to the frame after the last chart and the activities table appeared, the part
// of it after the last data answer arrived, and the renderer's main-thread busy time until then
// (Chrome's TaskDuration, with its script and style/layout shares).
import { readFileSync, readdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";
import { launchChromium } from "../../ui/tests/e2e/browser.mjs";
import { serveDist } from "../../ui/tests/e2e/static-server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "..", "..");
const dist = resolve(process.argv[2] ?? join(root, "build", "ui", "dist"));
const runs = Number(process.argv[3] ?? 15);
const mockBridge = join(root, "ui", "tests", "e2e", "mock-bridge.js");

const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;

function bundleSizes() {
  const assets = join(dist, "assets");
  const rows = [];
  for (const ext of [".js", ".css"]) {
    for (const name of readdirSync(assets).filter((n) => n.endsWith(ext))) {
      const bytes = readFileSync(join(assets, name));
      rows.push({
        file: name,
        raw: bytes.length,
        gzip: gzipSync(bytes, { level: 9 }).length,
        brotli: brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
      });
    }
  }
  const fonts = readdirSync(assets).filter((n) => n.endsWith(".woff2"));
  const fontBytes = fonts.reduce((n, f) => n + readFileSync(join(assets, f)).length, 0);
  return { rows, fonts: fonts.length, fontBytes };
}

// Resolves in the page once all three charts and the activities table are in the DOM, with the
// time of the next animation frame (the frame that paints them), in ms since navigation start.
const paintedProbe = `new Promise((resolve) => {
  const ready = () =>
    document.querySelector("[data-card=get_daily_summary] .recharts-bar-rectangle") &&
    document.querySelector("[data-card=get_sleep] .recharts-bar-rectangle") &&
    document.querySelector("[data-card=get_heart] .recharts-line-curve") &&
    document.querySelector("[data-card=list_activities] tbody tr");
  const check = () => {
    if (ready()) requestAnimationFrame(() => resolve(performance.now()));
    else requestAnimationFrame(check);
  };
  check();
})`;

async function measure(browser, url, config) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, locale: "en-US" });
  await context.addInitScript({ content: `window.__mockConfig = ${JSON.stringify(config)};` });
  await context.addInitScript({ path: mockBridge });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable");
  await page.goto(url, { waitUntil: "commit" });
  const painted = await page.evaluate(paintedProbe);
  // Main-thread busy time of the renderer so far: less sensitive to a busy machine than wall time.
  const { metrics } = await cdp.send("Performance.getMetrics");
  const metric = (name) => (metrics.find((m) => m.name === name)?.value ?? 0) * 1000;
  const detail = await page.evaluate(() => {
    const data = window.__mock.calls.filter((c) =>
      ["get_daily_summary", "get_sleep", "get_heart", "list_activities"].includes(c.cmd),
    );
    const nav = performance.getEntriesByType("navigation")[0];
    return {
      lastAnswer: Math.max(...data.map((c) => c.answeredAt ?? 0)),
      firstRequest: Math.min(...window.__mock.calls.map((c) => c.at)),
      domContentLoaded: nav.domContentLoadedEventEnd,
      bars: document.querySelectorAll(".recharts-bar-rectangle").length,
    };
  });
  await context.close();
  return {
    painted,
    afterData: painted - detail.lastAnswer,
    task: metric("TaskDuration"),
    script: metric("ScriptDuration"),
    layout: metric("LayoutDuration") + metric("RecalcStyleDuration"),
    ...detail,
  };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const ms = (v) => `${v.toFixed(0)} ms`;

const sizes = bundleSizes();
console.log(`bundle (${dist}):`);
for (const r of sizes.rows) console.log(`  ${r.file}: ${kb(r.raw)} raw, ${kb(r.gzip)} gzip, ${kb(r.brotli)} brotli`);
console.log(`  fonts: ${sizes.fonts} woff2 files, ${kb(sizes.fontBytes)} (the browser loads only the subsets a page uses)`);

const server = await serveDist(dist);
const browser = await launchChromium();
try {
  await measure(browser, server.url, {}); // warm-up: the disk cache of the files, the browser process
  for (const [name, config] of [
    ["7 days", {}],
    ["365 days", { wholeYearForAnyRange: true }],
  ]) {
    const results = [];
    for (let i = 0; i < runs; i++) results.push(await measure(browser, server.url, config));
    const pick = (key) => results.map((r) => r[key]);
    console.log(
      `${name}: load to charts painted median ${ms(median(pick("painted")))} (min ${ms(Math.min(...pick("painted")))}, ` +
        `max ${ms(Math.max(...pick("painted")))}); after the last data answer median ${ms(median(pick("afterData")))}; ` +
        `DOMContentLoaded median ${ms(median(pick("domContentLoaded")))}; first request median ${ms(median(pick("firstRequest")))}; ` +
        `main-thread busy median ${ms(median(pick("task")))} (script ${ms(median(pick("script")))}, style and layout ${ms(median(pick("layout")))}); ` +
        `${results[0].bars} bars drawn; ${runs} runs`,
    );
  }
} finally {
  await browser.close();
  await server.close();
}
