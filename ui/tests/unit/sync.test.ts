import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { QueryClient } from "@tanstack/react-query";
import { createSyncEvents, finishedSyncError, progressPercent, progressText, shownSyncError } from "../../src/dashboard";
import type { SyncStatus } from "../../src/ipc";
import { keys } from "../../src/queries";

const baseStatus: SyncStatus = {
  running: false,
  progress: null,
  firstSyncCompletedAt: "2026-01-01T00:00:00Z",
  lastSuccessAt: "2026-03-01T10:00:00Z",
  lastAttemptAt: "2026-03-01T10:00:00Z",
  lastError: null,
  provisionalDays: 2,
  rowCounts: { dailySummary: 365, sleep: 360, restingHr: 365, hrv: 340, activities: 200, activityLaps: 900 },
  oldestDay: "2025-03-02",
  newestDay: "2026-03-01",
  dbPath: "/tmp/garmin.db",
};
const status = (change: Partial<SyncStatus>): SyncStatus => ({ ...baseStatus, ...change });
const lastError = (kind: string, at: string) => ({ kind, message: `${kind} happened`, at });

describe("shownSyncError", () => {
  const cases: Array<[string, SyncStatus | undefined, { kind: string; message: string } | null, string | null]> = [
    ["no status, no event error", undefined, null, null],
    ["the event error wins", status({}), { kind: "Network", message: "offline" }, "Network"],
    ["an event cancellation shows nothing", status({ lastError: lastError("Garmin", "2026-03-02T00:00:00Z") }), { kind: "Cancelled", message: "Cancelled" }, null],
    ["no stored error", status({}), null, null],
    ["a stored error while running", status({ running: true, lastError: lastError("Garmin", "2026-03-02T00:00:00Z") }), null, null],
    ["a stored error without any success", status({ lastSuccessAt: null, lastError: lastError("Garmin", "2026-03-02T00:00:00Z") }), null, "Garmin"],
    ["a stored error older than the last success", status({ lastError: lastError("Garmin", "2026-02-28T23:59:59Z") }), null, null],
    ["a stored error at the moment of the last success", status({ lastError: lastError("Garmin", "2026-03-01T10:00:00Z") }), null, "Garmin"],
    ["a stored error after the last success", status({ lastError: lastError("RateLimited", "2026-03-01T10:00:01Z") }), null, "RateLimited"],
    ["a stored error with an unreadable time", status({ lastError: lastError("Unknown", "") }), null, "Unknown"],
    ["a stored error with a garbled time", status({ lastError: lastError("Database", "not a time") }), null, "Database"],
    ["a stored cancellation is not a failure", status({ lastSuccessAt: null, lastError: lastError("Cancelled", "2026-03-02T00:00:00Z") }), null, null],
  ];
  it.each(cases)("%s", (_name, current, eventError, kind) => {
    expect(shownSyncError(current, eventError)?.kind ?? null).toBe(kind);
  });
});

describe("finishedSyncError", () => {
  it.each([
    [{ ok: true } as const, null],
    [{ ok: false } as const, { kind: "Unknown", message: "Sync failed." }],
    [{ ok: false, error: { kind: "Cancelled", message: "Cancelled" } } as const, null],
    [{ ok: false, error: { kind: "Garmin", message: "Garmin returned 500" } } as const, { kind: "Garmin", message: "Garmin returned 500" }],
  ])("%j", (payload, shown) => {
    expect(finishedSyncError(payload)).toEqual(shown);
  });
});

describe("progress", () => {
  it.each([
    [{ phase: "days", done: 12, total: 365 } as const, "Syncing 12 / 365 days", 3],
    [{ phase: "activities", done: 3, total: null } as const, "Syncing activities 3", 0],
    [{ phase: "activities", done: 1250, total: 2400 } as const, "Syncing activities 1,250 / 2,400", 52],
    [{ phase: "days", done: 0, total: 0 } as const, "Syncing 0 / 0 days", 0],
  ])("%j", (progress, text, percent) => {
    expect(progressText(progress)).toBe(text);
    expect(progressPercent(progress)).toBe(percent);
  });
});

describe("sync events and the data refresh", () => {
  let client: QueryClient;
  let dataRefreshes: number;
  let errors: Array<unknown>;

  beforeEach(() => {
    vi.useFakeTimers();
    client = new QueryClient();
    dataRefreshes = 0;
    errors = [];
    const invalidate = client.invalidateQueries.bind(client);
    vi.spyOn(client, "invalidateQueries").mockImplementation((filters, options) => {
      if (filters && "predicate" in filters && filters.predicate?.({ queryKey: ["get_sleep", "a", "b"] } as never)) dataRefreshes++;
      return invalidate(filters, options);
    });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const events = () => createSyncEvents(client, (error) => errors.push(error));

  it("forty progress events in a second refresh the data once, 2,000 ms after the first", () => {
    const sync = events();
    for (let i = 0; i < 40; i++) {
      sync.progress({ phase: "days", done: i, total: 365, day: "2026-03-01" });
      vi.advanceTimersByTime(25);
    }
    expect(dataRefreshes).toBe(0);
    vi.advanceTimersByTime(2_000 - 40 * 25 - 1);
    expect(dataRefreshes).toBe(0);
    vi.advanceTimersByTime(1);
    expect(dataRefreshes).toBe(1);
    vi.advanceTimersByTime(10_000);
    expect(dataRefreshes).toBe(1);
    sync.progress({ phase: "activities", done: 1, total: null });
    vi.advanceTimersByTime(2_000);
    expect(dataRefreshes).toBe(2);
  });

  it("a finish in between cancels the pending refresh and refreshes at once", () => {
    const sync = events();
    sync.progress({ phase: "days", done: 1, total: 365, day: "2026-03-01" });
    vi.advanceTimersByTime(1_000);
    sync.finished({ ok: true });
    expect(dataRefreshes).toBe(1);
    vi.advanceTimersByTime(5_000);
    expect(dataRefreshes).toBe(1);
  });

  it("dispose cancels a pending refresh", () => {
    const sync = events();
    sync.progress({ phase: "days", done: 1, total: 365, day: "2026-03-01" });
    sync.dispose();
    vi.advanceTimersByTime(5_000);
    expect(dataRefreshes).toBe(0);
  });

  it("progress patches a cached status and leaves a missing one missing, but still schedules the refresh", () => {
    const sync = events();
    sync.progress({ phase: "days", done: 5, total: 365, day: "2026-03-01" });
    expect(client.getQueryData(keys.sync)).toBeUndefined();
    vi.advanceTimersByTime(2_000);
    expect(dataRefreshes).toBe(1);

    client.setQueryData(keys.sync, status({}));
    sync.started();
    expect(client.getQueryData<SyncStatus>(keys.sync)).toMatchObject({ running: true, progress: null });
    sync.progress({ phase: "activities", done: 7, total: null });
    expect(client.getQueryData<SyncStatus>(keys.sync)?.progress).toEqual({ phase: "activities", done: 7, total: null });
    sync.finished({ ok: false, error: { kind: "Network", message: "offline" } });
    expect(client.getQueryData<SyncStatus>(keys.sync)).toMatchObject({ running: false, progress: null });
    expect(errors).toEqual([null, { kind: "Network", message: "offline" }]);
  });
});
