import { describe, expect, it } from "vitest";
import { useApp, type App } from "./harness";

const dialog = (app: App) => app.page.getByRole("dialog");
const openConnect = async (app: App) => {
  await app.button("Connect to your AI").click();
  await dialog(app).getByRole("heading", { name: "Connect to your AI" }).waitFor();
};
const problem = (app: App) => dialog(app).getByRole("alert");
const connectError = (kind: string, message: string) => `mock.reject('connect_claude_desktop', { kind: '${kind}', message: '${message}' }, 1)`;
const toasts = (app: App) => app.page.locator("[data-sonner-toast]");

describe("connect dialog", () => {
  const openApp = useApp();

  it("not connected: Connect, then the restart steps, without a backup line when there was no file", async () => {
    const app = await openApp({ claude: { kind: "NotConnected" } });
    await openConnect(app);
    expect(await dialog(app).getByText("Lets Claude Desktop read your synced Garmin data on this computer.").count()).toBe(1);
    await app.shot("connect-dialog");
    await dialog(app).getByRole("button", { name: "Connect", exact: true }).click();
    await dialog(app).getByText("Connected. One more step: restart Claude Desktop.").waitFor();
    expect(await dialog(app).locator("ol li").allTextContents()).toEqual([
      "Quit Claude completely from the tray icon. Closing the window is not enough.",
      "Open Claude Desktop again.",
    ]);
    expect(await dialog(app).getByText("Your previous config was saved to").count()).toBe(0);
    expect(await app.count("ai_connection_status")).toBeGreaterThanOrEqual(3); // sign-in, opening, after connect
    await dialog(app).getByRole("button", { name: "Disconnect" }).click();
    await dialog(app).getByRole("button", { name: "Connect", exact: true }).waitFor();
  });

  it("a failed connect: the problem, Nothing was changed, Try again and the snippet", async () => {
    const app = await openApp({ claude: { kind: "NotConnected" } });
    await openConnect(app);
    await app.mock(connectError("ChangedDuringWrite", "Claude Desktop changed its config while we wrote it"));
    await dialog(app).getByRole("button", { name: "Connect", exact: true }).click();
    await dialog(app).getByRole("button", { name: "Try again" }).waitFor();
    expect(await problem(app).allTextContents()).toEqual(["Claude Desktop changed its config while we wrote itNothing was changed."]);
    expect(await dialog(app).getByRole("button", { name: "Connect", exact: true }).count()).toBe(0);
    expect(await dialog(app).locator("[data-snippet]").count()).toBe(1);
    await app.shot("connect-dialog-failed");

    // Closing and opening again forgets the failure.
    await dialog(app).getByRole("button", { name: "Close" }).click();
    await openConnect(app);
    await dialog(app).getByRole("button", { name: "Connect", exact: true }).waitFor();
    expect(await problem(app).count()).toBe(0);
  });

  it("a failed write check does not claim that nothing changed", async () => {
    const app = await openApp({ claude: { kind: "Stale", recordedCommand: "/old/kestova" } });
    await openConnect(app);
    await app.mock(connectError("VerifyFailed", "The config was written but does not read back as connected"));
    await dialog(app).getByRole("button", { name: "Reconnect" }).click();
    await problem(app).getByText("The config was written but does not read back as connected").waitFor();
    expect(await problem(app).textContent()).not.toContain("Nothing was changed.");
    expect(await dialog(app).getByText(/Your Claude connection is out of date/).count()).toBe(1);
  });

  it.each([
    [
      "an unusable config",
      { kind: "Malformed", reason: "not valid JSON: expected value at line 1" },
      "The Claude Desktop config is not usable: not valid JSON: expected value at line 1",
    ],
    ["a foreign entry with our name", { kind: "NameTaken" }, 'Claude Desktop already has an entry named "kestova" that is not Kestova\'s.'],
  ])("%s: the problem and no connect button", async (_name, claude, text) => {
    const app = await openApp({ claude });
    await openConnect(app);
    await problem(app).getByText(text, { exact: true }).waitFor();
    await problem(app).getByText("Nothing was changed.").waitFor();
    expect(await dialog(app).getByRole("button", { name: /^(Connect|Reconnect|Try again)$/ }).count()).toBe(0);
    expect(await dialog(app).locator("[data-snippet]").count()).toBe(1);
  });

  it("Claude Desktop not installed: the download page opens in the browser", async () => {
    const app = await openApp({ claude: { kind: "ClaudeNotInstalled" } });
    await openConnect(app);
    await dialog(app).getByText("Install Claude Desktop, open it once, come back and press Connect.").waitFor();
    await dialog(app).getByRole("button", { name: "Download Claude Desktop" }).click();
    await expect.poll(async () => (await app.calls("fw:opener.open_url")).map((c) => c.args)).toEqual([{ url: "https://claude.ai/download" }]);
    expect(await dialog(app).locator("[data-snippet]").count()).toBe(1);
  });

  it("an unsuitable executable location disables every connect button, in the dialog and the banner", async () => {
    const app = await openApp({ claude: { kind: "Stale", recordedCommand: "/old" }, exeProblem: "The app runs from a disk image. Move it first." });
    const banner = app.page.getByRole("status").filter({ hasText: "Your Claude connection is out of date" });
    await banner.waitFor();
    expect(await banner.getByRole("button", { name: "Reconnect" }).isDisabled()).toBe(true);
    await openConnect(app);
    await dialog(app).getByText("The app runs from a disk image. Move it first.").waitFor();
    expect(await dialog(app).getByRole("button", { name: "Reconnect" }).isDisabled()).toBe(true);
  });

  it("the stale banner repairs the connection, and shows a failure of its own", async () => {
    const app = await openApp({ claude: { kind: "Stale", recordedCommand: "/old" } });
    const banner = app.page.getByRole("status").filter({ hasText: "Your Claude connection is out of date" });
    await banner.waitFor();
    await app.mock(connectError("Io", "Could not write the config: read-only file system"));
    await banner.getByRole("button", { name: "Reconnect" }).click();
    await banner.getByText("Could not write the config: read-only file system").waitFor();
    await banner.getByRole("button", { name: "Reconnect" }).click();
    await expect.poll(() => banner.count()).toBe(0);
    await openConnect(app);
    await dialog(app).getByText("Connected. One more step: restart Claude Desktop.").waitFor();
  });

  it("a reconnect that replaced an older config names its backup", async () => {
    const app = await openApp({ claude: { kind: "Stale", recordedCommand: "/old" } });
    await openConnect(app);
    await dialog(app).getByRole("button", { name: "Reconnect" }).click();
    await dialog(app).getByText("Your previous config was saved to").waitFor();
    expect(await dialog(app).getByText("/home/alex/.config/Claude/claude_desktop_config.json.bak-20260103-101500").count()).toBe(1);
  });

  it("the snippet: Copy writes it to the clipboard and says Copied until the dialog closes", async () => {
    const app = await openApp({ withData: false });
    await openConnect(app);
    await dialog(app).getByText("Claude won't see any data until you've run a sync.").waitFor();
    await dialog(app).getByRole("button", { name: "Other AI clients" }).click();
    await dialog(app).getByText("For Claude Code, Cursor and others, add this to the client's MCP config. The app does not edit those files.").waitFor();
    await app.page.evaluate(() => {
      (window as any).__copied = [];
      Object.defineProperty(navigator, "clipboard", {
        value: { writeText: async (text: string) => void (window as any).__copied.push(text) },
        configurable: true,
      });
    });
    await dialog(app).getByRole("button", { name: "Copy" }).click();
    await dialog(app).getByRole("button", { name: "Copied" }).waitFor();
    const copied = await app.page.evaluate(() => (window as any).__copied as string[]);
    expect(copied).toHaveLength(1);
    expect(JSON.parse(copied[0])).toEqual({ mcpServers: { kestova: { command: "/opt/kestova/kestova", args: ["--mcp-stdio"] } } });
    await app.page.keyboard.press("Escape");
    await openConnect(app);
    await dialog(app).getByRole("button", { name: "Other AI clients" }).click();
    await dialog(app).getByRole("button", { name: "Copy" }).waitFor();
  });

  it("a refused clipboard raises the copy-by-hand toast", async () => {
    const app = await openApp({});
    await app.page.evaluate(() => {
      Object.defineProperty(navigator, "clipboard", { value: { writeText: async () => Promise.reject(new Error("denied")) }, configurable: true });
      document.execCommand = () => false;
    });
    await openConnect(app);
    await dialog(app).getByRole("button", { name: "Other AI clients" }).click();
    await dialog(app).getByRole("button", { name: "Copy" }).click();
    await toasts(app).filter({ hasText: "Could not copy. Select the text and copy it by hand." }).waitFor();
    expect(await dialog(app).getByRole("button", { name: "Copy" }).count()).toBe(1);
  });

  it("a failed status shows its text in place of the body", async () => {
    const app = await openApp({}, { before: "window.__mock.reject('ai_connection_status', { kind: 'Io', message: 'could not read the executable path' })" });
    await openConnect(app);
    await problem(app).getByText("could not read the executable path").waitFor();
  });
});

describe("sign-out dialog", () => {
  const openApp = useApp();
  const openSignOut = async (app: App) => {
    await app.button("Sign out").click();
    await app.page.getByRole("alertdialog").getByRole("heading", { name: "Sign out?" }).waitFor();
    return app.page.getByRole("alertdialog");
  };

  it("the tick starts unticked each time; Cancel, Escape and a click beside it send nothing", async () => {
    const app = await openApp({});
    let box = await openSignOut(app);
    expect(await box.getByText("Your synced data stays on this computer unless you delete it below.").count()).toBe(1);
    const tick = box.getByRole("checkbox");
    expect(await tick.getAttribute("aria-checked")).toBe("false");
    await box.getByText("Also delete my synced data").click();
    expect(await tick.getAttribute("aria-checked")).toBe("true");
    await app.shot("signout-dialog");
    await box.getByRole("button", { name: "Cancel" }).click();
    box = await openSignOut(app);
    expect(await box.getByRole("checkbox").getAttribute("aria-checked")).toBe("false");
    await app.page.mouse.click(20, 850);
    expect(await box.isVisible()).toBe(true);
    await app.page.keyboard.press("Escape");
    await expect.poll(() => box.count()).toBe(0);
    expect(await app.count("sign_out")).toBe(0);
  });

  it("signing out returns to the sign-in card, with no toast when everything worked", async () => {
    const app = await openApp({});
    const box = await openSignOut(app);
    await box.getByRole("button", { name: "Sign out" }).click();
    await app.button("Sign in with Garmin").waitFor();
    expect((await app.calls("sign_out")).map((c) => c.args)).toEqual([{ deleteData: false }]);
    expect(await app.text("Your Garmin session expired. Sign in again.").count()).toBe(0);
    expect(await toasts(app).count()).toBe(0);
  });

  it("after a sign-out that deleted the data, nothing reads the store again (which would recreate it)", async () => {
    const app = await openApp({});
    await app.page.locator("[data-card=list_activities] tbody tr").first().waitFor();
    const box = await openSignOut(app);
    await box.getByRole("checkbox").click();
    const before = (await app.calls()).length;
    await box.getByRole("button", { name: "Sign out" }).click();
    await app.button("Sign in with Garmin").waitFor();
    await app.page.waitForTimeout(300);
    const after = (await app.calls()).slice(before).map((c) => c.cmd);
    expect(after.filter((cmd) => /^(sync_status|get_daily_summary|get_sleep|get_heart|list_activities)$/.test(cmd))).toEqual([]);
    expect(after[0]).toBe("sign_out");
  });

  it("a deletion that did not happen: the error toast with the answer's message", async () => {
    const app = await openApp({});
    await app.mock(`mock.set('sign_out', { ok: true, value: { dataDeleted: false, message: 'Database error: the file is in use' } }, 1), mock.state.signedIn = false`);
    const box = await openSignOut(app);
    await box.getByRole("checkbox").click();
    await box.getByRole("button", { name: "Sign out" }).click();
    await toasts(app).filter({ hasText: "Signed out, but your synced data was not deleted. Database error: the file is in use" }).waitFor();
    await app.button("Sign in with Garmin").waitFor();
    expect((await app.calls("sign_out")).map((c) => c.args)).toEqual([{ deleteData: true }]);
  });

  it("deleted, but the website data stayed: only a warning", async () => {
    const app = await openApp({});
    const message = "Network error: signed out, but clearing Garmin's website data failed: busy";
    await app.mock(`mock.set('sign_out', { ok: true, value: { dataDeleted: true, message: ${JSON.stringify(message)} } }, 1), mock.state.signedIn = false`);
    const box = await openSignOut(app);
    await box.getByRole("checkbox").click();
    await box.getByRole("button", { name: "Sign out" }).click();
    await toasts(app).filter({ hasText: message }).waitFor();
    expect(await toasts(app).filter({ hasText: "not deleted" }).count()).toBe(0);
  });

  it("a rejected sign-out shows its text and still follows the session back to the card", async () => {
    const app = await openApp({});
    await app.mock(`mock.reject('sign_out', { kind: 'Http', message: "Network error: signed out, but no window could clear Garmin's website data" }, 1), mock.state.signedIn = false`);
    const box = await openSignOut(app);
    await box.getByRole("button", { name: "Sign out" }).click();
    await toasts(app).filter({ hasText: "Network error: signed out, but no window could clear Garmin's website data" }).waitFor();
    await app.button("Sign in with Garmin").waitFor();
  });

  it("signing out during a sync shows no sync error; signing in after deleting starts with the first sync", async () => {
    const app = await openApp({});
    await app.button("Sync now").click();
    await app.text("Syncing…").waitFor();
    const box = await openSignOut(app);
    await box.getByRole("checkbox").click();
    await box.getByRole("button", { name: "Sign out" }).click();
    await app.button("Sign in with Garmin").waitFor();
    expect(await app.page.getByRole("alert").count()).toBe(0);
    await app.button("Sign in with Garmin").click();
    await app.mock("mock.completeLogin()");
    await app.text("Sync your last 12 months").waitFor();
  });
});
