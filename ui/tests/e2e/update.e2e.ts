import { describe, expect, it } from "vitest";
import { useApp, type App } from "./harness";

const toast = (app: App, text: string | RegExp) => app.page.locator("[data-sonner-toast]").filter({ hasText: text });

describe("self-update", () => {
  const openApp = useApp();

  it("no newer release: no toast, whether or not anybody is signed in", async () => {
    const app = await openApp({ signedIn: false });
    await expect.poll(() => app.count("fw:updater.check")).toBe(1);
    await app.page.waitForTimeout(200);
    expect(await app.page.locator("[data-sonner-toast]").count()).toBe(0);
  });

  it("an offer that cannot be dismissed, installing once no sync runs and nothing holds the executable", async () => {
    const app = await openApp({ update: { version: "0.3.0" }, running: true }, {});
    const offer = toast(app, "Update 0.3.0 available");
    await offer.waitFor();
    expect(await offer.getAttribute("data-dismissible")).toBe("false");
    await app.shot("update-offer");
    await offer.getByRole("button", { name: "Install & restart" }).click();
    const waiting = toast(app, "Update 0.3.0 installs when the sync finishes");
    await waiting.waitFor();
    await waiting.getByRole("button", { name: "Install & restart" }).click(); // a second press starts nothing
    expect(await app.page.locator("[data-sonner-toast]").count()).toBe(1);
    expect(await app.count("fw:updater.download")).toBe(1);
    expect(await app.count("update_holders")).toBe(0);
    await app.mock("mock.finish({ ok: true })");
    await toast(app, "Update 0.3.0 available").waitFor();
    await expect.poll(() => app.mock("mock.state.restarts")).toBe(1);
    expect(await app.count("update_holders")).toBe(1);
    expect(await app.count("fw:updater.install")).toBe(1);
    expect(await app.page.evaluate(() => localStorage.getItem("installing-version"))).toBe("0.3.0");
  });

  it("held by Claude Desktop: the quit-first toast and no install", async () => {
    const app = await openApp({ update: { version: "0.3.0" }, holders: true });
    await toast(app, "Update 0.3.0 available").getByRole("button", { name: "Install & restart" }).click();
    await toast(app, "Quit Claude Desktop and any other AI app using Kestova, then install.").waitFor();
    await app.shot("update-held");
    expect(await app.count("fw:updater.install")).toBe(0);
    expect(await toast(app, "Update 0.3.0 available").count()).toBe(1);
  });

  it("a failed download: the install-failed toast naming the running version, and the offer goes", async () => {
    const app = await openApp({ update: { version: "0.3.0" } });
    await app.mock("mock.reject('fw:updater.download', 'signature does not verify', 1)");
    await toast(app, "Update 0.3.0 available").getByRole("button", { name: "Install & restart" }).click();
    await toast(app, "The update could not be installed. You're still on version 0.2.1.").waitFor();
    await expect.poll(() => toast(app, "Update 0.3.0 available").count()).toBe(0);
    expect(await app.count("fw:resources.close")).toBe(1);
  });

  it("after a restart that did not bring the new version: the toast once, and the key is gone", async () => {
    const app = await openApp({ signedIn: false }, { storage: { "installing-version": "0.3.0" } });
    await toast(app, "The update could not be installed. You're still on version 0.2.1.").waitFor();
    expect(await app.page.evaluate(() => localStorage.getItem("installing-version"))).toBeNull();
    await app.page.reload();
    await app.button("Sign in with Garmin").waitFor();
    await app.page.waitForTimeout(300);
    expect(await toast(app, /could not be installed/).count()).toBe(0);
  });

  it("the debug panel's check shares the offer's version", async () => {
    const app = await openApp({ update: { version: "0.3.0" } });
    await toast(app, "Update 0.3.0 available").waitFor();
    await app.button("Debug").click();
    await app.button("Check for updates").click();
    await app.page.locator("[data-debug-panel]").getByText("Update 0.3.0 available").waitFor();
    expect(await toast(app, "Update 0.3.0 available").count()).toBe(1);
  });
});
