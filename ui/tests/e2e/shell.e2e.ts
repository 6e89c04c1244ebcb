import { describe, expect, it } from "vitest";
import { useApp, type App } from "./harness";

const title = (app: App) => app.page.locator("header span[data-drag-region]").textContent();
const isDark = (app: App) => app.page.evaluate(() => document.documentElement.classList.contains("dark"));

describe("main view", () => {
  const openApp = useApp();

  it("shows nothing below the title bar until the sign-in status arrives", async () => {
    const app = await openApp({ signedIn: false }, { before: "window.__mock.hold('auth_status')", waitFor: "none" });
    await app.page.locator("header").waitFor();
    await expect.poll(() => app.count("auth_status")).toBe(1);
    expect(await app.page.locator("main").innerHTML()).toBe("");
    expect(await title(app)).toBe("Kestova");
    await app.mock("mock.release('auth_status')");
    await app.button("Sign in with Garmin").waitFor();
  });

  it("signed out: the sign-in card, the plain title and no account buttons", async () => {
    const app = await openApp({ signedIn: false });
    expect(await title(app)).toBe("Kestova");
    expect(await app.button("Connect to your AI").count()).toBe(0);
    expect(await app.button("Sign out").count()).toBe(0);
    expect(await app.count("get_profile")).toBe(0);
    expect(await app.count("sync_status")).toBe(0);
  });

  it("signed in: the dashboard under a title with the profile's name", async () => {
    const app = await openApp({});
    await expect.poll(() => title(app)).toBe("Alex Moreau");
    await app.button("Connect to your AI").waitFor();
    await app.text("Daily summary").waitFor();
  });

  it("a failed sign-in status shows its text on the card, and signing in still works", async () => {
    const app = await openApp(
      { signedIn: false },
      { before: "window.__mock.reject('auth_status', { kind: 'Keychain', message: 'Keychain error: no Secret Service' }, 1)" },
    );
    await app.page.getByRole("alert").filter({ hasText: "Keychain error: no Secret Service" }).waitFor();
    await app.button("Sign in with Garmin").click();
    await app.mock("mock.completeLogin()");
    await app.button("Sign out").waitFor();
  });

  it("Garmin texts are shown as text, never as markup", async () => {
    const name = `<img src=x onerror="window.__pwned=1"><b>Alex</b>`;
    const app = await openApp({ profile: { display_name: name, full_name: null } });
    await expect.poll(() => title(app)).toBe(name);
    expect(await app.page.locator("header img").count()).toBe(1); // the logo only
    expect(await app.page.evaluate(() => (window as any).__pwned)).toBeUndefined();
  });

  it("a failed profile keeps the title Kestova; a cancelled one is asked again", async () => {
    const failed = await openApp({}, { before: "window.__mock.reject('get_profile', { kind: 'Network', message: 'Network error: offline' })" });
    await failed.text("Daily summary").waitFor();
    expect(await title(failed)).toBe("Kestova");
    expect(await failed.count("get_profile")).toBe(1);

    const cancelled = await openApp({}, { before: "window.__mock.reject('get_profile', { kind: 'Cancelled', message: 'Cancelled' }, 2)" });
    await expect.poll(() => title(cancelled)).toBe("Alex Moreau");
    expect(await cancelled.count("get_profile")).toBe(3);
  });

  it("the window becoming visible again asks the shown entries again", async () => {
    const app = await openApp({});
    await app.text("Recent activities").waitFor();
    await app.page.locator("[data-card=list_activities] tbody tr").first().waitFor();
    const names = ["auth_status", "sync_status", "ai_connection_status", "get_daily_summary", "get_sleep", "get_heart", "list_activities"];
    const before = await Promise.all(names.map((n) => app.count(n)));
    await app.page.evaluate(() => {
      const set = (state: string) => {
        Object.defineProperty(document, "visibilityState", { value: state, configurable: true });
        document.dispatchEvent(new Event("visibilitychange", { bubbles: true }));
      };
      set("hidden");
      set("visible");
    });
    for (const [i, n] of names.entries()) await expect.poll(() => app.count(n), { message: n }).toBe(before[i] + 1);
  });

  it("session expiry returns to the card with the expired note", async () => {
    const app = await openApp({});
    await app.page.evaluate(() => {
      (window as any).__mock.state.signedIn = false;
      (window as any).__mock.emit("auth://expired");
    });
    await app.text("Your Garmin session expired. Sign in again.").waitFor();
    expect(await title(app)).toBe("Kestova");
  });

  it("the title strip moves and maximizes the window; its buttons do not", async () => {
    const app = await openApp({});
    const header = app.page.locator("header");
    const box = (await header.boundingBox())!;
    await app.page.mouse.click(box.x + 400, box.y + box.height / 2);
    await expect.poll(() => app.count("fw:window.start_dragging")).toBe(1);
    await app.page.mouse.dblclick(box.x + 400, box.y + box.height / 2);
    await expect.poll(() => app.count("fw:window.toggle_maximize")).toBe(1);
    await app.page.locator("header span[data-drag-region]").click();
    await expect.poll(() => app.count("fw:window.start_dragging")).toBe(3);
    await app.button("Switch to dark theme").click();
    expect(await app.count("fw:window.start_dragging")).toBe(3);
  });
});

describe("theme", () => {
  const openApp = useApp();

  it("follows the system while nothing is stored, live", async () => {
    const app = await openApp({ signedIn: false }, { colorScheme: "dark" });
    expect(await isDark(app)).toBe(true);
    await app.button("Switch to light theme").waitFor();
    await app.page.emulateMedia({ colorScheme: "light" });
    await expect.poll(() => isDark(app)).toBe(false);
    await app.button("Switch to dark theme").waitFor();
  });

  it("a stored choice wins over the system, and anything else stored is ignored", async () => {
    const light = await openApp({ signedIn: false }, { colorScheme: "dark", storage: { theme: "light" } });
    expect(await isDark(light)).toBe(false);
    const odd = await openApp({ signedIn: false }, { colorScheme: "dark", storage: { theme: "blue" } });
    expect(await isDark(odd)).toBe(true);
  });

  it("the toggle stores the opposite theme, which then outlasts a reload and the system", async () => {
    const app = await openApp({ signedIn: false }, { colorScheme: "light" });
    await app.button("Switch to dark theme").click();
    expect(await isDark(app)).toBe(true);
    expect(await app.page.evaluate(() => localStorage.getItem("theme"))).toBe("dark");
    await app.page.reload();
    await app.button("Sign in with Garmin").waitFor();
    expect(await isDark(app)).toBe(true);
    await app.page.emulateMedia({ colorScheme: "light" });
    expect(await isDark(app)).toBe(true);
  });

  it("dashboard in light and dark", async () => {
    const light = await openApp({}, { colorScheme: "light" });
    await light.page.locator("[data-card=get_heart] .recharts-line-curve").first().waitFor();
    await light.page.locator("[data-card=list_activities] tbody tr").first().waitFor();
    await light.shot("dashboard-light");
    const dark = await openApp({}, { colorScheme: "dark" });
    await dark.page.locator("[data-card=get_heart] .recharts-line-curve").first().waitFor();
    await dark.page.locator("[data-card=list_activities] tbody tr").first().waitFor();
    await dark.shot("dashboard-dark");
    // The chart colours come from the theme's variables.
    const hrv = (app: App) =>
      app.page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--chart-hrv").trim());
    expect(await hrv(light)).toBe("#00e");
    expect(await hrv(dark)).toBe("#8c9ae0");
  });
});
