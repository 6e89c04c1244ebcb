// Self-update: when to check, how an update is offered, and an install that waits for a running
// sync, refuses while another process runs the executable, and is reported after the restart when
// the new version did not arrive.
import { useSyncExternalStore } from "react";
import { toast } from "sonner";
import { invoke as bridgeInvoke, listen as bridgeListen } from "./ipc";
import type { Commands, Events, Unlisten, UpdateHandle } from "./ipc";

export type CheckResult = "up-to-date" | "found" | "failed";

export const CHECK_PERIOD_MS = 21_600_000;
export const INSTALLING_VERSION_KEY = "installing-version";
export const OFFER_TOAST_ID = "update-offer";
export const HELD_TOAST_ID = "update-held";
export const FAILED_TOAST_ID = "install-failed";
export const NOTICE_DURATION_MS = 15_000;
export const HELD_TEXT = "Quit Claude Desktop and any other AI app using Kestova, then install.";

export function offerText(version: string, waiting: boolean): string {
  return waiting ? `Update ${version} installs when the sync finishes` : `Update ${version} available`;
}

export function failedInstallText(version: string): string {
  return `The update could not be installed. You're still on version ${version}.`;
}

type Version = readonly [number, number, number];

/** Three plain decimal numbers joined by "."; anything else (a suffix, a leading zero) is none. */
export function parseReleaseVersion(text: string): Version | null {
  const match = /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)$/.exec(text);
  if (!match) return null;
  const parts = [Number(match[1]), Number(match[2]), Number(match[3])] as const;
  return parts.every(Number.isSafeInteger) ? parts : null;
}

export function isNewerVersion(a: Version, b: Version): boolean {
  for (let i = 0; i < 3; i++) {
    if (a[i] !== b[i]) return a[i] > b[i];
  }
  return false;
}

export interface UpdateToasts {
  offer(version: string, waiting: boolean, onInstall: () => void): void;
  held(): void;
  failed(version: string): void;
  dismissOffer(): void;
}

/** The web view's local storage; every access may throw. */
export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

type Invoke = <K extends keyof Commands>(cmd: K, args?: Commands[K]["args"]) => Promise<Commands[K]["result"]>;
type Listen = <E extends keyof Events>(event: E, handler: (payload: Events[E]) => void) => Unlisten;

export interface UpdateDeps {
  invoke: Invoke;
  listen: Listen;
  toasts: UpdateToasts;
  storage: () => KeyValueStorage;
  log: (text: string, error: unknown) => void;
}

const noop = () => {};

export class UpdateController {
  private availableVersion: string | null = null;
  private pendingUpdate: UpdateHandle | null = null;
  private inFlight: Promise<CheckResult> | null = null;
  private installing = false;
  private mounted = true;
  private wake: () => void = noop;
  private timer: ReturnType<typeof setInterval> | null = null;
  private readonly subscribers = new Set<() => void>();
  private readonly deps: UpdateDeps;

  constructor(deps: UpdateDeps) {
    this.deps = deps;
  }

  /** The version of the update last offered, or null. */
  get available(): string | null {
    return this.availableVersion;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.subscribers.add(listener);
    return () => this.subscribers.delete(listener);
  };

  start(): void {
    this.mounted = true;
    this.deps.invoke("fw:app.version").then(
      (version) => this.checkPreviousInstall(version),
      () => {},
    );
    void this.checkNow();
    this.timer = setInterval(() => void this.checkNow(), CHECK_PERIOD_MS);
  }

  stop(): void {
    this.mounted = false;
    this.wake();
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }

  /** One check request at a time; callers during a check share its answer. */
  checkNow = (): Promise<CheckResult> => {
    if (this.installing) return Promise.resolve("found");
    if (this.inFlight) return this.inFlight;
    const run: Promise<CheckResult> = this.runUpdateCheck().finally(() => {
      if (this.inFlight === run) this.inFlight = null;
    });
    this.inFlight = run;
    return run;
  };

  /** Run by the offer's "Install & restart". */
  installUpdate = async (): Promise<void> => {
    const update = this.pendingUpdate;
    if (!update || this.installing) return;
    this.installing = true;
    let installed = false;
    try {
      await this.deps.invoke("fw:updater.download", { rid: update.rid });
      if (!(await this.waitWhileSyncRuns(update.version))) return;
      if ((await this.deps.invoke("update_holders")) === true) {
        toastSafely(() => this.deps.toasts.held());
        return;
      }
      this.store((storage) => storage.setItem(INSTALLING_VERSION_KEY, update.version));
      await this.deps.invoke("fw:updater.install", { rid: update.rid });
      installed = true;
      await this.deps.invoke("fw:process.restart");
    } catch (error) {
      this.deps.log("Install failed", error);
      if (installed) return; // Only the restart failed; the next start settles it.
      let running = update.currentVersion;
      try {
        running = await this.deps.invoke("fw:app.version");
      } catch {
        // The handle's own record of the running version stands in.
      }
      toastSafely(() => this.deps.toasts.failed(running));
      this.store((storage) => storage.removeItem(INSTALLING_VERSION_KEY));
      toastSafely(() => this.deps.toasts.dismissOffer());
      if (this.pendingUpdate === update) this.pendingUpdate = null;
      this.setAvailable(null);
      this.release(update);
    } finally {
      this.installing = false;
    }
  };

  /** After a restart: a stored version newer than the running one means the install did not arrive. */
  private checkPreviousInstall(runningVersion: string): void {
    let stored: string | null;
    try {
      stored = this.deps.storage().getItem(INSTALLING_VERSION_KEY);
    } catch {
      return;
    }
    if (stored === null) return;
    this.store((storage) => storage.removeItem(INSTALLING_VERSION_KEY));
    const wanted = parseReleaseVersion(stored);
    const running = parseReleaseVersion(runningVersion);
    if (wanted && running && isNewerVersion(wanted, running)) {
      toastSafely(() => this.deps.toasts.failed(runningVersion));
    }
  }

  private async runUpdateCheck(): Promise<CheckResult> {
    let update: UpdateHandle | null;
    try {
      update = await this.deps.invoke("fw:updater.check");
    } catch (error) {
      this.deps.log("Update check failed", error);
      return "failed";
    }
    if (update === null || update === undefined) return "up-to-date";
    if (typeof update.rid !== "number" || typeof update.version !== "string") {
      this.deps.log("Update check failed", new Error("the update facility answered without a handle"));
      return "failed";
    }
    if (this.installing) {
      if (update.rid !== this.pendingUpdate?.rid) this.release(update);
      return "found";
    }
    const previous = this.pendingUpdate;
    this.pendingUpdate = update;
    if (previous && previous.rid !== update.rid) this.release(previous);
    this.setAvailable(update.version);
    toastSafely(() => this.deps.toasts.offer(update.version, false, this.installUpdate));
    return "found";
  }

  /**
   * Waits until no sync runs. The finished flag is reset before every status request, so a sync
   * that ends between the request and the wait does not leave the run waiting for a past event.
   * False when the controller ended meanwhile.
   */
  private async waitWhileSyncRuns(version: string): Promise<boolean> {
    let finished = false;
    let switched = false;
    const unlisten = this.deps.listen("sync://finished", () => {
      finished = true;
      this.wake();
    });
    try {
      for (let first = true; ; first = false) {
        finished = false;
        const status = await this.deps.invoke("sync_status");
        if (!this.mounted) return false;
        if (!status.running) break;
        if (first) {
          toastSafely(() => this.deps.toasts.offer(version, true, this.installUpdate));
          switched = true;
        }
        if (!finished) {
          await new Promise<void>((resolve) => {
            this.wake = resolve;
          });
        }
        this.wake = noop;
        if (!this.mounted) return false;
      }
    } finally {
      unlisten();
    }
    if (switched) toastSafely(() => this.deps.toasts.offer(version, false, this.installUpdate));
    return true;
  }

  private release(update: UpdateHandle): void {
    this.deps.invoke("fw:resources.close", { rid: update.rid }).catch(() => {});
  }

  private store(action: (storage: KeyValueStorage) => void): void {
    try {
      action(this.deps.storage());
    } catch {
      // Without storage the failed-install report after a restart is lost; nothing else depends on it.
    }
  }

  private setAvailable(version: string | null): void {
    if (this.availableVersion === version) return;
    this.availableVersion = version;
    for (const listener of [...this.subscribers]) listener();
  }
}

function toastSafely(show: () => void): void {
  try {
    show();
  } catch (error) {
    console.error("Could not show a toast", error);
  }
}

export const sonnerUpdateToasts: UpdateToasts = {
  offer(version, waiting, onInstall) {
    toast(offerText(version, waiting), {
      id: OFFER_TOAST_ID,
      duration: Number.POSITIVE_INFINITY,
      dismissible: false,
      closeButton: false,
      action: {
        label: "Install & restart",
        onClick: (event) => {
          // The offer stays open while the install runs.
          event.preventDefault();
          onInstall();
        },
      },
    });
  },
  held() {
    toast.warning(HELD_TEXT, { id: HELD_TOAST_ID, duration: NOTICE_DURATION_MS });
  },
  failed(version) {
    toast.error(failedInstallText(version), { id: FAILED_TOAST_ID, duration: NOTICE_DURATION_MS });
  },
  dismissOffer() {
    toast.dismiss(OFFER_TOAST_ID);
  },
};

export function createUpdateController(): UpdateController {
  return new UpdateController({
    invoke: bridgeInvoke as Invoke,
    listen: bridgeListen,
    toasts: sonnerUpdateToasts,
    storage: () => window.localStorage,
    log: (text, error) => console.error(text, error),
  });
}

/** The offered version, re-rendering when it changes. */
export function useAvailableUpdate(controller: UpdateController): string | null {
  return useSyncExternalStore(controller.subscribe, () => controller.available);
}
