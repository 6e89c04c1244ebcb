import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  CHECK_PERIOD_MS,
  INSTALLING_VERSION_KEY,
  UpdateController,
  isNewerVersion,
  parseReleaseVersion,
  type KeyValueStorage,
  type UpdateDeps,
} from "../../src/update";

interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}
function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = async () => {
  for (let i = 0; i < 30; i++) await Promise.resolve();
};

type Handler = (args: Record<string, unknown>) => Promise<unknown>;

/** A host that answers the update operations and records what the controller did. */
function fakeHost() {
  const calls: Array<{ cmd: string; args: Record<string, unknown> }> = [];
  const toasts: string[] = [];
  const logs: string[] = [];
  const stored = new Map<string, string>();
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  let nextRid = 1;
  let storageBroken = false;
  const handlers: Record<string, Handler> = {
    "fw:app.version": async () => "0.2.1",
    "fw:updater.check": async () => ({ rid: nextRid++, version: "0.3.0", currentVersion: "0.2.1", date: null, body: null, rawJson: {} }),
    "fw:updater.download": async () => null,
    "fw:updater.install": async () => null,
    "fw:resources.close": async () => null,
    "fw:process.restart": () => new Promise(() => {}),
    sync_status: async () => ({ running: false }),
    update_holders: async () => false,
  };
  const storage: KeyValueStorage = {
    getItem: (key) => {
      if (storageBroken) throw new Error("SecurityError");
      return stored.get(key) ?? null;
    },
    setItem: (key, value) => {
      if (storageBroken) throw new Error("SecurityError");
      stored.set(key, value);
    },
    removeItem: (key) => {
      if (storageBroken) throw new Error("SecurityError");
      stored.delete(key);
    },
  };
  const deps: UpdateDeps = {
    invoke: ((cmd: string, args: Record<string, unknown> = {}) => {
      calls.push({ cmd, args });
      const handler = handlers[cmd];
      if (!handler) return Promise.reject(`unexpected ${cmd}`);
      return handler(args);
    }) as UpdateDeps["invoke"],
    listen: ((event: string, handler: (payload: unknown) => void) => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(handler);
      return () => set.delete(handler);
    }) as UpdateDeps["listen"],
    toasts: {
      offer: (version, waiting) => toasts.push(`offer ${version}${waiting ? " waiting" : ""}`),
      held: () => toasts.push("held"),
      failed: (version) => toasts.push(`failed ${version}`),
      dismissOffer: () => toasts.push("dismiss offer"),
    },
    storage: () => storage,
    log: (text) => logs.push(text),
  };
  return {
    deps,
    calls,
    toasts,
    logs,
    stored,
    handlers,
    count: (cmd: string) => calls.filter((c) => c.cmd === cmd).length,
    emit: (event: string, payload: unknown = null) => listeners.get(event)?.forEach((h) => h(payload)),
    listenerCount: (event: string) => listeners.get(event)?.size ?? 0,
    breakStorage: () => {
      storageBroken = true;
    },
  };
}

describe("release versions", () => {
  it.each([
    ["0.2.1", [0, 2, 1]],
    ["10.0.12", [10, 0, 12]],
    ["0.3.0-beta", null],
    ["v0.3.0", null],
    ["01.2.3", null],
    ["1.2", null],
    ["1.2.3 ", null],
    ["9007199254740992.0.0", null],
    ["9007199254740991.0.0", [9007199254740991, 0, 0]],
  ])("%s", (text, parts) => {
    expect(parseReleaseVersion(text)).toEqual(parts);
  });

  it("compares major, then minor, then patch", () => {
    const v = (t: string) => parseReleaseVersion(t)!;
    expect(isNewerVersion(v("0.3.0"), v("0.2.9"))).toBe(true);
    expect(isNewerVersion(v("0.2.10"), v("0.2.9"))).toBe(true);
    expect(isNewerVersion(v("1.0.0"), v("0.99.99"))).toBe(true);
    expect(isNewerVersion(v("0.2.1"), v("0.2.1"))).toBe(false);
    expect(isNewerVersion(v("0.2.0"), v("0.2.1"))).toBe(false);
  });
});

describe("UpdateController", () => {
  let host: ReturnType<typeof fakeHost>;
  let controller: UpdateController;

  beforeEach(() => {
    vi.useFakeTimers();
    host = fakeHost();
    controller = new UpdateController(host.deps);
  });
  afterEach(() => {
    controller.stop();
    vi.useRealTimers();
  });

  const startWithOffer = async () => {
    controller.start();
    await flush();
    expect(host.toasts).toEqual(["offer 0.3.0"]);
    host.toasts.length = 0;
  };

  it("no newer release: up to date, no toast", async () => {
    host.handlers["fw:updater.check"] = async () => null;
    controller.start();
    expect(await controller.checkNow()).toBe("up-to-date");
    await flush();
    expect(host.toasts).toEqual([]);
    expect(controller.available).toBeNull();
  });

  it("two quick checks share one request and its answer", async () => {
    const answer = deferred<unknown>();
    host.handlers["fw:updater.check"] = () => answer.promise;
    controller.start();
    const second = controller.checkNow();
    expect(host.count("fw:updater.check")).toBe(1);
    answer.resolve({ rid: 7, version: "0.3.0", currentVersion: "0.2.1", date: null, body: null, rawJson: {} });
    expect(await second).toBe("found");
    expect(host.count("fw:updater.check")).toBe(1);
    expect(controller.available).toBe("0.3.0");
    // Once settled, the next check asks again.
    await controller.checkNow();
    expect(host.count("fw:updater.check")).toBe(2);
  });

  it("a failed check answers failed, logs, and keeps an earlier offer", async () => {
    await startWithOffer();
    host.handlers["fw:updater.check"] = async () => Promise.reject("manifest unreachable");
    expect(await controller.checkNow()).toBe("failed");
    expect(host.logs).toEqual(["Update check failed"]);
    expect(controller.available).toBe("0.3.0");
    expect(host.toasts).toEqual([]);
  });

  it("checks again every six hours, and a newer result replaces and releases the older handle", async () => {
    await startWithOffer();
    vi.advanceTimersByTime(CHECK_PERIOD_MS - 1);
    expect(host.count("fw:updater.check")).toBe(1);
    vi.advanceTimersByTime(1);
    await flush();
    expect(host.count("fw:updater.check")).toBe(2);
    expect(host.calls.filter((c) => c.cmd === "fw:resources.close").map((c) => c.args.rid)).toEqual([1]);
    expect(host.toasts).toEqual(["offer 0.3.0"]);
    controller.stop();
    vi.advanceTimersByTime(CHECK_PERIOD_MS * 3);
    expect(host.count("fw:updater.check")).toBe(2);
  });

  it("installs when no sync runs and no other process holds the executable", async () => {
    await startWithOffer();
    // A successful restart never answers, so the run is not awaited.
    void controller.installUpdate();
    await flush();
    expect(host.calls.map((c) => c.cmd).slice(2)).toEqual([
      "fw:updater.download",
      "sync_status",
      "update_holders",
      "fw:updater.install",
      "fw:process.restart",
    ]);
    expect(host.stored.get(INSTALLING_VERSION_KEY)).toBe("0.3.0");
  });

  it("pressing Install twice starts one run, and checks during it answer found without a request", async () => {
    await startWithOffer();
    const download = deferred<unknown>();
    host.handlers["fw:updater.download"] = () => download.promise;
    const first = controller.installUpdate();
    const second = controller.installUpdate();
    expect(await controller.checkNow()).toBe("found");
    expect(host.count("fw:updater.check")).toBe(1);
    await second;
    download.resolve(null);
    void first;
    await flush();
    expect(host.count("fw:updater.download")).toBe(1);
    expect(host.count("fw:updater.install")).toBe(1);
  });

  it("an install during a sync waits for sync://finished and a status that says not running", async () => {
    await startWithOffer();
    const running = [true, true, false];
    host.handlers.sync_status = async () => ({ running: running.shift() });
    const run = controller.installUpdate();
    await flush();
    expect(host.toasts).toEqual(["offer 0.3.0 waiting"]);
    expect(host.count("sync_status")).toBe(1);
    expect(host.count("update_holders")).toBe(0);

    // A sync that starts right after the first one keeps the install waiting.
    host.emit("sync://finished", { ok: true });
    await flush();
    expect(host.count("sync_status")).toBe(2);
    expect(host.count("update_holders")).toBe(0);
    expect(host.toasts).toEqual(["offer 0.3.0 waiting"]);

    host.emit("sync://finished", { ok: true });
    void run;
    await flush();
    expect(host.count("sync_status")).toBe(3);
    expect(host.toasts).toEqual(["offer 0.3.0 waiting", "offer 0.3.0"]);
    expect(host.count("fw:updater.install")).toBe(1);
    expect(host.listenerCount("sync://finished")).toBe(0);
  });

  it("a sync that ends between the status request and the wait does not leave the install waiting", async () => {
    await startWithOffer();
    const first = deferred<unknown>();
    const answers = [() => first.promise, async () => ({ running: false })];
    host.handlers.sync_status = () => answers.shift()!();
    const run = controller.installUpdate();
    await flush();
    host.emit("sync://finished", { ok: true }); // arrives while the status request is under way
    first.resolve({ running: true });
    void run;
    await flush();
    expect(host.count("sync_status")).toBe(2);
    expect(host.count("fw:updater.install")).toBe(1);
  });

  it("held by another process: the held toast, nothing installed, the offer stays; Install repeats the whole run", async () => {
    await startWithOffer();
    host.handlers.update_holders = async () => true;
    await controller.installUpdate();
    expect(host.toasts).toEqual(["held"]);
    expect(host.count("fw:updater.install")).toBe(0);
    expect(host.stored.has(INSTALLING_VERSION_KEY)).toBe(false);
    expect(controller.available).toBe("0.3.0");
    await controller.installUpdate();
    expect(host.count("fw:updater.download")).toBe(2);
  });

  it.each([
    ["the download", "fw:updater.download"],
    ["the status request", "sync_status"],
    ["the holder check", "update_holders"],
    ["the install", "fw:updater.install"],
  ])("a failure of %s reports the running version, dismisses the offer and releases the handle", async (_name, cmd) => {
    await startWithOffer();
    host.handlers[cmd] = async () => Promise.reject({ kind: "Update", message: "Update check failed: boom" });
    await controller.installUpdate();
    expect(host.logs).toEqual(["Install failed"]);
    expect(host.toasts).toEqual(["failed 0.2.1", "dismiss offer"]);
    expect(host.stored.has(INSTALLING_VERSION_KEY)).toBe(false);
    expect(controller.available).toBeNull();
    expect(host.calls.filter((c) => c.cmd === "fw:resources.close").map((c) => c.args.rid)).toEqual([1]);
    // The next check offers the update again.
    expect(await controller.checkNow()).toBe("found");
    expect(controller.available).toBe("0.3.0");
  });

  it("a failed install names the handle's current version when the app version cannot be read", async () => {
    host.handlers["fw:updater.check"] = async () => ({ rid: 3, version: "0.3.0", currentVersion: "0.2.0", date: null, body: null, rawJson: {} });
    await startWithOffer();
    host.handlers["fw:app.version"] = async () => Promise.reject("no version");
    host.handlers["fw:updater.download"] = async () => Promise.reject("signature does not verify");
    await controller.installUpdate();
    expect(host.toasts).toEqual(["failed 0.2.0", "dismiss offer"]);
  });

  it("a failed restart after a good install shows nothing and keeps the stored version", async () => {
    await startWithOffer();
    host.handlers["fw:process.restart"] = async () => Promise.reject("exec failed");
    await controller.installUpdate();
    expect(host.logs).toEqual(["Install failed"]);
    expect(host.toasts).toEqual([]);
    expect(host.stored.get(INSTALLING_VERSION_KEY)).toBe("0.3.0");
  });

  it("ending the controller while the install waits for a sync stops the run", async () => {
    await startWithOffer();
    host.handlers.sync_status = async () => ({ running: true });
    const run = controller.installUpdate();
    await flush();
    controller.stop();
    await run;
    expect(host.count("update_holders")).toBe(0);
    expect(host.count("fw:updater.install")).toBe(0);
    expect(host.listenerCount("sync://finished")).toBe(0);
  });

  describe("after a restart", () => {
    it.each([
      ["a newer stored version reports the failed install once", "0.3.0", ["failed 0.2.1"]],
      ["the running version shows nothing", "0.2.1", []],
      ["an older stored version shows nothing", "0.2.0", []],
      ["an unparseable stored version shows nothing", "0.3.0-beta", []],
    ])("%s, and the key is removed", async (_name, stored, toasts) => {
      host.handlers["fw:updater.check"] = async () => null;
      host.stored.set(INSTALLING_VERSION_KEY, stored);
      controller.start();
      await flush();
      expect(host.toasts).toEqual(toasts);
      expect(host.stored.has(INSTALLING_VERSION_KEY)).toBe(false);
    });

    it("unreadable storage is ignored, and checks still run", async () => {
      host.breakStorage();
      controller.start();
      await flush();
      expect(host.toasts).toEqual(["offer 0.3.0"]);
    });

    it("is skipped when the app version cannot be read", async () => {
      host.handlers["fw:app.version"] = async () => Promise.reject("no version");
      host.handlers["fw:updater.check"] = async () => null;
      host.stored.set(INSTALLING_VERSION_KEY, "0.3.0");
      controller.start();
      await flush();
      expect(host.toasts).toEqual([]);
      expect(host.stored.get(INSTALLING_VERSION_KEY)).toBe("0.3.0");
    });
  });
});
