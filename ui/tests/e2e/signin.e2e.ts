import { describe, expect, it } from "vitest";
import { useApp } from "./harness";

describe("sign-in", () => {
  const openApp = useApp();

  it("success: waiting, finishing, then the dashboard with the name already in the title", async () => {
    const app = await openApp({ signedIn: false });
    await app.shot("signin-card");
    const button = app.button("Sign in with Garmin");
    await app.mock("mock.hold('get_profile')");
    await button.click();
    expect(await app.count("start_login")).toBe(1);
    expect(await button.isDisabled()).toBe(true);
    await app.mock("mock.completeLogin()");
    await app.text("Finishing sign-in…").waitFor();
    expect(await button.isDisabled()).toBe(true);
    expect(await app.button("Connect to your AI").count()).toBe(0);
    expect(await app.page.locator("header span[data-drag-region]").textContent()).toBe("Kestova");
    await expect.poll(() => app.count("get_profile")).toBe(1);
    await app.mock("mock.release('get_profile')");
    await app.button("Sign out").waitFor();
    expect(await app.page.locator("header span[data-drag-region]").textContent()).toBe("Alex Moreau");
    expect(await app.count("start_login")).toBe(1);
  });

  it("failure: the message stays until the next press, which clears it at once", async () => {
    const app = await openApp({ signedIn: false });
    await app.button("Sign in with Garmin").click();
    await app.emit("login://failed", { kind: "Garmin", message: "Garmin returned 401: ticket expired" });
    const alert = app.page.getByRole("alert").filter({ hasText: "Garmin returned 401: ticket expired" });
    await alert.waitFor();
    expect(await app.button("Sign in with Garmin").isEnabled()).toBe(true);
    await app.mock("mock.hold('start_login')");
    await app.button("Sign in with Garmin").click();
    expect(await alert.count()).toBe(0);
  });

  it("cancel: the button is usable again and nothing new is shown", async () => {
    const app = await openApp({ signedIn: false });
    await app.button("Sign in with Garmin").click();
    await app.emit("login://cancelled");
    await expect.poll(() => app.button("Sign in with Garmin").isEnabled()).toBe(true);
    expect(await app.page.getByRole("alert").count()).toBe(0);
  });

  it("a sign-in window that cannot open shows the rejection", async () => {
    const app = await openApp({ signedIn: false }, { before: "window.__mock.reject('start_login', { kind: 'Http', message: 'Network error: no window' })" });
    await app.button("Sign in with Garmin").click();
    await app.page.getByRole("alert").filter({ hasText: "Network error: no window" }).waitFor();
    expect(await app.button("Sign in with Garmin").isEnabled()).toBe(true);
  });

  it("a status read that fails after the sign-in ends the finishing phase with its reason", async () => {
    const app = await openApp({ signedIn: false });
    await app.button("Sign in with Garmin").click();
    await app.mock("mock.reject('auth_status', { kind: 'Keychain', message: 'Keychain error: locked' }, 1)");
    await app.mock("mock.completeLogin()");
    await app.page.getByRole("alert").filter({ hasText: "Keychain error: locked" }).waitFor();
    expect(await app.text("Finishing sign-in…").count()).toBe(0);
    expect(await app.button("Sign in with Garmin").isEnabled()).toBe(true);
  });

  it("a status that still says signed out after the sign-in lets the user try again", async () => {
    const app = await openApp({ signedIn: false });
    await app.button("Sign in with Garmin").click();
    await app.emit("login://done", { client_id: "x", expires_at: "2026-01-01T00:00:00Z" });
    await app.text("Sign-in did not finish. Try again.").waitFor();
    expect(await app.button("Sign in with Garmin").isEnabled()).toBe(true);
  });

  it("the expired note goes with the press and does not come back after a cancel", async () => {
    const app = await openApp({});
    await app.page.evaluate(() => {
      (window as any).__mock.state.signedIn = false;
      (window as any).__mock.emit("auth://expired");
    });
    const note = app.text("Your Garmin session expired. Sign in again.");
    await note.waitFor();
    await app.button("Sign in with Garmin").click();
    expect(await note.count()).toBe(0);
    await app.emit("login://cancelled");
    await expect.poll(() => app.button("Sign in with Garmin").isEnabled()).toBe(true);
    expect(await note.count()).toBe(0);
  });
});
