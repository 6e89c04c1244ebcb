import { describe, expect, it } from "vitest";
import { useApp, type App } from "./harness";

const card = (app: App, command: string) => app.page.locator(`[data-card=${command}]`);
const tile = (app: App, command: string, label: string) => card(app, command).locator(`[data-tile="${label}"] [data-value]`);
const alerts = (app: App) => app.page.getByRole("alert").allTextContents();

const localDay = (offset: number) => {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

describe("data cards and activities for a fixture year", () => {
  const openApp = useApp();

  it("the last seven days: figures, charts and the newest activities", async () => {
    const app = await openApp({});
    await card(app, "get_heart").locator(".recharts-line-curve").first().waitFor();
    const range = { start: localDay(-6), end: localDay(0) };
    for (const cmd of ["get_daily_summary", "get_sleep", "get_heart"]) {
      expect((await app.calls(cmd)).map((c) => c.args)).toEqual([range]);
    }
    expect((await app.calls("list_activities")).map((c) => c.args)).toEqual([{ ...range, limit: 20 }]);

    const expected = await app.page.evaluate(({ start, end }) => {
      const { daily, heart, sleep } = (window as any).__mock.data;
      const days = daily.filter((r: any) => r.day >= start && r.day <= end);
      const nights = sleep.filter((r: any) => r.day >= start && r.day <= end);
      const hearts = heart.filter((r: any) => r.day >= start && r.day <= end);
      const sum = (rows: any[], key: string) => rows.reduce((n, r) => n + r[key], 0);
      const hrv = hearts.find((r: any) => r.hrv_last_night_avg !== null);
      return {
        steps: sum(days, "steps").toLocaleString("en-US"),
        calories: sum(days, "calories_total").toLocaleString("en-US"),
        battery: `${Math.max(...days.map((r: any) => r.bb_max))} / ${Math.min(...days.map((r: any) => r.bb_min))}`,
        stress: Math.round(sum(days, "stress_avg") / days.length).toLocaleString("en-US"),
        score: String(Math.round(sum(nights, "score") / nights.length)),
        rhr: `${hearts[0].resting_heart_rate} bpm`,
        hrv: hrv ? `${hrv.hrv_last_night_avg} ms` : "–",
        days: days.length,
      };
    }, range);
    expect(expected.days).toBe(7);
    expect(await tile(app, "get_daily_summary", "Steps").textContent()).toBe(expected.steps);
    expect(await tile(app, "get_daily_summary", "Calories").textContent()).toBe(expected.calories);
    expect(await tile(app, "get_daily_summary", "Body battery").textContent()).toBe(expected.battery);
    expect(await tile(app, "get_daily_summary", "Stress avg").textContent()).toBe(expected.stress);
    expect(await tile(app, "get_sleep", "Avg sleep score").textContent()).toBe(expected.score);
    expect(await tile(app, "get_heart", "Resting HR (latest)").textContent()).toBe(expected.rhr);
    expect(await tile(app, "get_heart", "HRV (latest)").textContent()).toBe(expected.hrv);

    // Bars oldest day first, labelled MM-DD.
    expect(await card(app, "get_daily_summary").locator(".recharts-bar-rectangle").count()).toBe(7);
    const ticks = await card(app, "get_daily_summary").locator(".recharts-xAxis .recharts-cartesian-axis-tick-value").allTextContents();
    expect(ticks[0]).toBe(range.start.slice(5));
    expect(ticks[ticks.length - 1]).toBe(range.end.slice(5));
    expect(await card(app, "get_sleep").locator(".recharts-bar-rectangle").count()).toBe(28);
    expect(await card(app, "get_heart").locator(".recharts-line-curve").count()).toBe(2);

    // The tooltip names the day and every series of the chart.
    const bars = card(app, "get_sleep").locator(".recharts-bar-rectangle");
    await bars.last().hover();
    const tooltip = card(app, "get_sleep").locator(".recharts-tooltip-wrapper");
    await expect.poll(() => tooltip.textContent()).toContain(range.end.slice(5));
    for (const label of ["Deep (h)", "Light (h)", "REM (h)", "Awake (h)"]) expect(await tooltip.textContent()).toContain(label);

    const rows = card(app, "list_activities").locator("tbody tr");
    const listed = await app.page.evaluate(({ start, end }) => {
      const { activities } = (window as any).__mock.data;
      return activities.filter((a: any) => a.start_time.slice(0, 10) >= start && a.start_time.slice(0, 10) <= end).slice(0, 20);
    }, range);
    expect(await rows.count()).toBe(listed.length);
    const first = await rows.first().locator("td").allTextContents();
    expect(first[0]).toBe(listed[0].start_time.slice(0, 10));
    expect(first[1]).toBe(listed[0].sport ?? listed[0].type);
    expect(await card(app, "list_activities").locator("thead th").allTextContents()).toEqual(["Date", "Sport", "Distance", "Duration", "Avg HR"]);
  });

  it("picking a range: the first click keeps the old range, the second switches all four lists", async () => {
    const app = await openApp({});
    await card(app, "list_activities").locator("tbody tr").first().waitFor();
    const picker = app.button("Date range");
    const before = await picker.textContent();
    await picker.click();
    const calendar = app.page.locator(".kestova-calendar");
    await calendar.waitFor();
    // Days of the month shown, which is the month of the current start.
    const shown = await calendar.locator("td[data-day]:not([data-outside])").evaluateAll((cells) => cells.map((c) => c.getAttribute("data-day")!));
    const later = shown[Math.min(20, shown.length - 1)];
    const earlier = shown[2];
    await calendar.locator(`td[data-day="${later}"] button`).click();
    expect(await picker.textContent()).toBe(before);
    expect(await app.count("get_daily_summary")).toBe(1);
    await calendar.locator(`td[data-day="${earlier}"] button`).click();
    for (const cmd of ["get_daily_summary", "get_sleep", "get_heart", "list_activities"]) {
      await expect.poll(async () => (await app.calls(cmd)).at(-1)?.args).toMatchObject({ start: earlier, end: later });
    }
    // The popover stays open after a pick.
    expect(await calendar.isVisible()).toBe(true);
    const [y, m, d] = earlier.split("-").map(Number);
    const [y2, m2, d2] = later.split("-").map(Number);
    const fmt = (yy: number, mm: number, dd: number) =>
      `${dd} ${new Date(yy, mm - 1, dd).toLocaleString("en-US", { month: "short" })} ${yy}`;
    expect(await picker.textContent()).toBe(`${fmt(y, m, d)} – ${fmt(y2, m2, d2)}`);
    await app.page.keyboard.press("Escape");
    await expect.poll(() => calendar.count()).toBe(0);
    await card(app, "get_daily_summary").locator(".recharts-bar-rectangle").first().waitFor();
  });

  it("a failed card shows only in that card; an empty range says so", async () => {
    const failing = await openApp({}, { before: "window.__mock.reject('get_sleep', { kind: 'Database', message: 'Database error: disk I/O error' })" });
    await card(failing, "get_sleep").getByText("Could not load sleep: Database error: disk I/O error").waitFor();
    await card(failing, "get_heart").locator(".recharts-line-curve").first().waitFor();

    const empty = await openApp({ withData: false });
    // With no rows at all, a completed first sync still shows the everyday layout.
    for (const cmd of ["get_daily_summary", "get_sleep", "get_heart", "list_activities"]) {
      await card(empty, cmd).getByText("No data for this range").waitFor();
    }
  });
});

describe("sync controls", () => {
  const openApp = useApp();

  it("first sync: the card, then live progress, then the data", async () => {
    const app = await openApp({ withData: false, firstSyncCompleted: false, lastSuccessMinutesAgo: null });
    await app.text("Sync your last 12 months").waitFor();
    await app.text("Copies your Garmin data to this computer. It can take a few minutes.").waitFor();
    await app.button("Sync now").click();
    await app.text("Syncing…").waitFor();
    expect(await app.count("sync_now")).toBe(1);
    expect(await app.button("Sync now").isDisabled()).toBe(true);

    // Read once while the first status was on its way, and again as the everyday layout returns.
    await expect.poll(() => app.count("get_daily_summary")).toBe(2);
    const dataReads = 2;
    await app.page.evaluate(() => {
      const mock = (window as any).__mock;
      mock.fillData();
      for (let done = 1; done <= 40; done++) mock.progress({ phase: "days", done, total: 365, day: "2026-01-01" });
    });
    await app.text("Syncing 40 / 365 days").waitFor();
    expect(await app.page.getByRole("progressbar", { name: "Sync progress" }).getAttribute("aria-valuenow")).toBe("11");
    // The cards fill while the sync runs: one refresh for the burst of progress events.
    await card(app, "get_daily_summary").locator(".recharts-bar-rectangle").first().waitFor({ timeout: 10_000 });
    expect(await app.count("get_daily_summary")).toBe(dataReads + 1);

    await app.mock("mock.progress({ phase: 'activities', done: 3, total: null })");
    await app.text("Syncing activities 3").waitFor();
    expect(await app.page.getByRole("progressbar", { name: "Sync progress" }).getAttribute("aria-valuenow")).toBe("0");
    await app.mock("mock.finish({ ok: true })");
    await app.text("Last synced less than a minute ago").waitFor();
    expect(await app.button("Sync now").isEnabled()).toBe(true);
    await expect.poll(() => app.count("get_daily_summary")).toBe(dataReads + 2);
    // The layout holds while the fresh status comes: no first-sync card in between, no remount.
    await expect.poll(() => app.count("sync_status")).toBe(2);
    await app.page.waitForTimeout(300);
    expect(await app.count("get_daily_summary")).toBe(dataReads + 2);
    expect(await alerts(app)).toEqual([]);
  });

  it("a failed sync shows its error; a cancelled one shows nothing", async () => {
    const app = await openApp({});
    await app.button("Sync now").click();
    await app.text("Syncing…").waitFor();
    await app.mock("mock.finish({ ok: false, error: { kind: 'Garmin', message: 'Garmin returned 503: unavailable' } })");
    await app.text("Sync failed (Garmin): Garmin returned 503: unavailable").waitFor();
    await app.button("Sync now").click();
    await expect.poll(() => alerts(app)).toEqual([]);
    await app.mock("mock.finish({ ok: false, error: { kind: 'Cancelled', message: 'Cancelled' } })");
    await app.text(/^Last synced/).waitFor();
    await expect.poll(() => app.count("sync_status")).toBeGreaterThanOrEqual(2);
    expect(await alerts(app)).toEqual([]);
  });

  it("stored errors: an old one and a cancellation are not shown, a newer one is", async () => {
    const old = await openApp({ lastError: { kind: "Network", message: "Network error: old", at: "2020-01-01T00:00:00Z" } });
    await old.text(/^Last synced/).waitFor();
    expect(await alerts(old)).toEqual([]);
    const cancelled = await openApp({ lastError: { kind: "Cancelled", message: "Cancelled", at: new Date().toISOString() } });
    await cancelled.text(/^Last synced/).waitFor();
    expect(await alerts(cancelled)).toEqual([]);
    const recent = await openApp({ lastError: { kind: "RateLimited", message: "Garmin is rate limiting requests", at: "" } });
    await recent.text("Sync failed (RateLimited): Garmin is rate limiting requests").waitFor();
  });

  it("another account's data: the account note instead of the failure line", async () => {
    const app = await openApp({
      lastError: { kind: "AccountMismatch", message: "Account mismatch", at: new Date(Date.now() + 60_000).toISOString() },
    });
    await app.text(/This data was synced from a different Garmin account/).waitFor();
    expect((await alerts(app)).some((t) => t.startsWith("Sync failed"))).toBe(false);
  });

  it("an interrupted first sync shows the paused row, counting daily summary rows as days", async () => {
    const app = await openApp({ firstSyncCompleted: false });
    await app.text("Sync paused at 365 days").waitFor();
    await app.button("Continue").click();
    await app.text("Syncing…").waitFor();
    expect(await app.button("Continue").count()).toBe(0);
  });

  it("no sync status: the failure line, Sync now disabled, the cards still load", async () => {
    const app = await openApp({}, { before: "window.__mock.reject('sync_status', { kind: 'Database', message: 'Database error: locked' })" });
    await app.text("Could not read the sync status: Database error: locked").waitFor();
    expect(await app.button("Sync now").isDisabled()).toBe(true);
    await card(app, "get_daily_summary").locator(".recharts-bar-rectangle").first().waitFor();
  });

  it("a start refused because nobody is signed in returns to the sign-in card", async () => {
    const app = await openApp({});
    await app.page.evaluate(() => {
      const mock = (window as any).__mock;
      mock.state.signedIn = false;
    });
    await app.button("Sync now").click();
    await app.button("Sign in with Garmin").waitFor();
    expect(await alerts(app)).toEqual([]);
  });
});

describe("debug panel", () => {
  const openApp = useApp();

  it("shows the token, the sync bookkeeping and the version, and refreshes the token", async () => {
    const app = await openApp({ lastError: { kind: "Garmin", message: "Garmin returned 500: x", at: "" } });
    const toggle = app.button("Debug");
    expect(await toggle.getAttribute("aria-expanded")).toBe("false");
    await toggle.click();
    expect(await toggle.getAttribute("aria-expanded")).toBe("true");
    const panel = app.page.locator("[data-debug-panel]");
    await panel.getByText("Version: 0.2.1").waitFor();
    const text = await panel.textContent();
    expect(text).toContain("Client ID: GARMIN_CONNECT_MOBILE_ANDROID_DI_2025Q2");
    expect(text).toContain("Last error: Garmin: Garmin returned 500: x (never)");
    expect(text).toContain("Provisional days: 2");
    expect(text).toContain("dailySummary: 365");
    expect(text).toContain("Database: /home/alex/.local/share/app.morvane.desktop/garmin.db");
    const rows = await panel.locator("li").allTextContents();
    expect(rows.map((r) => r.split(":")[0])).toEqual(["dailySummary", "sleep", "restingHr", "hrv", "activities", "activityLaps"]);

    // A failed refresh stays shown across closing and opening.
    await app.mock("mock.reject('refresh_token', { kind: 'Garmin', message: 'Garmin returned 401: refresh refused' }, 1)");
    await app.button("Refresh token").click();
    await panel.getByText("Garmin returned 401: refresh refused").waitFor();
    await toggle.click();
    await toggle.click();
    await app.page.locator("[data-debug-panel]").getByText("Garmin returned 401: refresh refused").waitFor();

    const newExpiry = "2031-05-06T07:08:09Z";
    await app.mock(`mock.set('refresh_token', { ok: true, value: { signed_in: true, expires_at: '${newExpiry}', client_id: 'NEW_CLIENT' } }, 1)`);
    const authReads = await app.count("auth_status");
    await app.button("Refresh token").click();
    await app.page.locator("[data-debug-panel]").getByText("Client ID: NEW_CLIENT").waitFor();
    const shown = await app.page.evaluate((t) => new Date(t).toLocaleString(), newExpiry);
    expect(await app.page.locator("[data-debug-panel]").textContent()).toContain(`Token expires: ${shown}`);
    expect(await app.count("auth_status")).toBe(authReads);
  });

  it("checks for updates; closing forgets the result and opening reads the version again", async () => {
    const app = await openApp({});
    await app.button("Debug").click();
    await app.button("Check for updates").click();
    await app.page.locator("[data-debug-panel]").getByText("Up to date").waitFor();
    await app.button("Debug").click();
    await app.button("Debug").click();
    await app.page.locator("[data-debug-panel]").getByText("Version: 0.2.1").waitFor();
    expect(await app.page.locator("[data-debug-panel]").getByText("Up to date").count()).toBe(0);
    expect(await app.count("fw:app.version")).toBe(3); // start-up, and each opening
    await app.mock("mock.reject('fw:updater.check', 'manifest unreachable', 1)");
    await app.button("Check for updates").click();
    await app.page.getByRole("alert").filter({ hasText: "Could not check for updates" }).waitFor();
    await app.mock("mock.reject('fw:app.version', 'no version', 1)");
    await app.button("Debug").click();
    await app.button("Debug").click();
    await app.page.locator("[data-debug-panel]").getByText("Version unknown").waitFor();
  });
});
