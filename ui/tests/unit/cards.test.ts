import { describe, expect, it } from "vitest";
import { dailyTiles, dayLabel, heartTiles, initialRange, pickDay, rangeDays, sleepChartData } from "../../src/cards";
import { activityCells } from "../../src/activities";
import type { ActivityRow, DailySummaryRow, HeartRow, SleepRow } from "../../src/ipc";

const march = (day: number) => new Date(2026, 2, day);

describe("date range", () => {
  it("starts as today and the six days before it, sent as local days", () => {
    const now = new Date(2026, 2, 12, 8, 30);
    const range = initialRange(now);
    expect(rangeDays(range)).toEqual({ start: "2026-03-06", end: "2026-03-12" });
  });

  it("a later day clicked before an earlier one gives the range in order", () => {
    const first = pickDay({ from: march(1), to: march(7) }, march(12));
    expect(first.range).toBeNull();
    expect(first.pending).toEqual({ from: march(12) });
    const second = pickDay(first.pending, march(5));
    expect(second.range).toEqual({ from: march(5), to: march(12) });
    expect(rangeDays(second.range!)).toEqual({ start: "2026-03-05", end: "2026-03-12" });
  });

  it("the same day twice is a one-day range, and the next click starts a new pick", () => {
    const one = pickDay(pickDay({ from: march(1), to: march(2) }, march(9)).pending, march(9));
    expect(one.range).toEqual({ from: march(9), to: march(9) });
    const next = pickDay(one.pending, march(20));
    expect(next).toEqual({ pending: { from: march(20) }, range: null });
  });

  it("has no bounds: a year in the future is a range like any other", () => {
    const start = pickDay({}, new Date(2030, 0, 1));
    expect(start.range).toBeNull();
    expect(pickDay(start.pending, new Date(2031, 0, 1)).range).toEqual({ from: new Date(2030, 0, 1), to: new Date(2031, 0, 1) });
  });
});

const dailyRow = (day: string, fields: Partial<DailySummaryRow>): DailySummaryRow => ({
  day, steps: null, calories_total: null, bb_max: null, bb_min: null, stress_avg: null, ...fields,
});

describe("data card figures", () => {
  it("daily tiles sum, take extremes and average over the non-null values", () => {
    const rows = [
      dailyRow("2026-03-03", { steps: 10_000, calories_total: 2_400.4, bb_max: 90, bb_min: 12, stress_avg: 30 }),
      dailyRow("2026-03-02", { steps: 2_345, bb_max: 100, bb_min: 20, stress_avg: 31 }),
      dailyRow("2026-03-01", {}),
    ];
    expect(dailyTiles(rows)).toEqual({ steps: "12,345", calories: "2,400", bodyBattery: "100 / 12", stress: "31" });
  });

  it("all-null fields give dashes; body battery needs both fields", () => {
    expect(dailyTiles([dailyRow("2026-03-01", {})])).toEqual({ steps: "–", calories: "–", bodyBattery: "–", stress: "–" });
    expect(dailyTiles([dailyRow("2026-03-01", { bb_max: 80 })]).bodyBattery).toBe("–");
  });

  it("heart tiles take the newest day that has a value, each on its own", () => {
    const rows: HeartRow[] = [
      { day: "2026-03-03", resting_heart_rate: null, hrv_last_night_avg: 44, hrv_status: null },
      { day: "2026-03-02", resting_heart_rate: 51.6, hrv_last_night_avg: 40, hrv_status: null },
    ];
    expect(heartTiles(rows)).toEqual({ rhr: "52 bpm", hrv: "44 ms" });
    expect(heartTiles([{ day: "2026-03-01", resting_heart_rate: null, hrv_last_night_avg: null, hrv_status: null }])).toEqual({
      rhr: "–",
      hrv: "–",
    });
  });

  it("the sleep chart runs oldest first, in hours, null stages as 0", () => {
    const rows: SleepRow[] = [
      { day: "2026-03-02", score: 80, deep_sleep_seconds: 27_000, light_sleep_seconds: null, rem_sleep_seconds: 5436, awake_seconds: 600 },
      { day: "2026-03-01", score: null, deep_sleep_seconds: null, light_sleep_seconds: null, rem_sleep_seconds: null, awake_seconds: null },
    ];
    expect(sleepChartData(rows)).toEqual([
      { label: "03-01", deep: 0, light: 0, rem: 0, awake: 0 },
      { label: "03-02", deep: 7.5, light: 0, rem: 1.51, awake: 0.17 },
    ]);
    expect(dayLabel("2026-12-31")).toBe("12-31");
  });
});

const activity = (fields: Partial<ActivityRow>): ActivityRow => ({
  activity_id: "1", name: null, type: null, sport: null, start_time: null, distance: null, elapsed_seconds: null,
  avg_hr: null, ...fields,
});

describe("activity cells", () => {
  it.each([
    [
      "a full row",
      activity({ start_time: "2026-03-01 07:12:00", sport: "running", type: "trail_running", distance: 12.345, elapsed_seconds: 3725, avg_hr: 148 }),
      { date: "2026-03-01", sport: "running", distance: "12.35 km", duration: "1:02:05", avgHr: "148" },
    ],
    [
      "no sport falls back to the type",
      activity({ type: "strength_training", distance: 5 }),
      { date: "–", sport: "strength_training", distance: "5.00 km", duration: "–", avgHr: "–" },
    ],
    ["neither sport nor type", activity({}), { date: "–", sport: "other", distance: "–", duration: "–", avgHr: "–" }],
  ])("%s", (_name, row, cells) => {
    expect(activityCells(row)).toEqual(cells);
  });
});
