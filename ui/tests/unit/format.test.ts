import { describe, expect, it } from "vitest";
import {
  formatCount,
  formatDistance,
  formatDuration,
  formatLocalTime,
  formatPickerDay,
  timeAgo,
  toDay,
  toFixedDecimal,
  toHours,
} from "../../src/format";

describe("formatDuration", () => {
  it.each([
    [3725, "1:02:05"],
    [65, "1:05"],
    [0, "0:00"],
    [59, "0:59"],
    [3600, "1:00:00"],
    [36_000 * 10 + 61, "100:01:01"],
    [65.9, "1:05"],
    [null, "–"],
  ])("%s seconds show as %s", (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});

describe("formatDistance rounds the written decimal, not the binary value", () => {
  it.each([
    [5, "5.00 km"],
    [12.345, "12.35 km"],
    [1.005, "1.01 km"],
    [2.675, "2.68 km"],
    [0.004, "0.00 km"],
    [0.005, "0.01 km"],
    [9.995, "10.00 km"],
    [99.999, "100.00 km"],
    [42.195, "42.20 km"],
    [1e-7, "0.00 km"],
    [0, "0.00 km"],
    [null, "–"],
    [Number.NaN, "–"],
  ])("%s km", (km, text) => {
    expect(formatDistance(km)).toBe(text);
  });

  it("rounds halves away from zero and never writes -0", () => {
    expect(toFixedDecimal(-1.005, 2)).toBe("-1.01");
    expect(toFixedDecimal(-0.001, 2)).toBe("0.00");
    expect(toFixedDecimal(2.5, 0)).toBe("3");
    expect(toFixedDecimal(1.5e21, 1)).toBe("1500000000000000000000.0");
  });
});

describe("formatCount", () => {
  it.each([
    [12345, "12,345"],
    [1234567.5, "1,234,568"],
    [999.5, "1,000"],
    [0.4, "0"],
    [-0.4, "0"],
    [2.5, "3"],
    [42, "42"],
  ])("%s", (value, text) => {
    expect(formatCount(value)).toBe(text);
  });
});

describe("toHours", () => {
  it.each([
    [27_000, 7.5],
    [null, 0],
    [5436, 1.51],
    [3599, 1],
    [18, 0.01],
    [17, 0],
  ])("%s seconds", (seconds, hours) => {
    expect(toHours(seconds)).toBe(hours);
  });
});

describe("days", () => {
  it("the local calendar day of a moment", () => {
    expect(toDay(new Date(2026, 2, 3, 23, 59))).toBe("2026-03-03");
    expect(toDay(new Date(2026, 0, 1, 0, 0))).toBe("2026-01-01");
  });
  it("the picker's day", () => {
    expect(formatPickerDay(new Date(2026, 2, 3))).toBe("3 Mar 2026");
    expect(formatPickerDay(new Date(2025, 11, 31))).toBe("31 Dec 2025");
  });
});

describe("timeAgo", () => {
  const now = new Date("2026-06-15T12:00:00Z");
  const ago = (ms: number) => new Date(now.getTime() - ms).toISOString();
  it.each([
    [20_000, "less than a minute ago"],
    [60_000, "1 minute ago"],
    [44 * 60_000, "44 minutes ago"],
    [45 * 60_000, "about 1 hour ago"],
    [135 * 60_000, "about 2 hours ago"],
    [1440 * 60_000, "1 day ago"],
    [2520 * 60_000, "2 days ago"],
    [43_200 * 60_000, "about 1 month ago"],
  ])("%s ms", (ms, text) => {
    expect(timeAgo(ago(ms), now)).toBe(text);
  });
  it("a time in the future", () => {
    expect(timeAgo(new Date(now.getTime() + 5 * 60_000).toISOString(), now)).toBe("in 5 minutes");
  });
  it("an unreadable time gives none instead of throwing", () => {
    expect(timeAgo("yesterday-ish", now)).toBeNull();
    expect(timeAgo("", now)).toBeNull();
  });
});

describe("formatLocalTime", () => {
  it("absent and empty give the fallback; unreadable text stays as it is", () => {
    expect(formatLocalTime(null, "never")).toBe("never");
    expect(formatLocalTime("", "never")).toBe("never");
    expect(formatLocalTime("garbage", "never")).toBe("garbage");
    expect(formatLocalTime("2026-01-02T03:04:05Z", "never")).toBe(new Date("2026-01-02T03:04:05Z").toLocaleString());
  });
});
