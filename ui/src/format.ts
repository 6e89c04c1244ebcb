// Numbers, days and durations as the UI writes them. A missing figure is the en dash.
import { format, formatDistance as distanceInWords } from "date-fns";

export const DASH = "–";

const grouping = new Intl.NumberFormat("en-US", { maximumFractionDigits: 0 });

/** Rounded to a whole number (halves up) with en-US digit grouping: 12,345. */
export function formatCount(value: number): string {
  if (!Number.isFinite(value)) return DASH;
  const rounded = Math.round(value);
  return grouping.format(rounded === 0 ? 0 : rounded);
}

/**
 * Rounds on the decimal digits the number is written with, halves away from zero: 1.005 gives
 * "1.01" where toFixed, working on the binary value 1.00499…, gives "1.00".
 */
export function toFixedDecimal(value: number, places: number): string {
  if (!Number.isFinite(value)) return DASH;
  const negative = value < 0 || Object.is(value, -0);
  const [mantissa, exponentText] = Math.abs(value).toString().split("e");
  const exponent = exponentText ? Number(exponentText) : 0;
  const [intPart, fracPart = ""] = mantissa.split(".");
  // All digits of the shortest round-trip form, and where the decimal point stands among them.
  let digits = intPart + fracPart;
  let point = intPart.length + exponent;
  if (point < 0) {
    digits = "0".repeat(-point) + digits;
    point = 0;
  }
  if (digits.length < point + places + 1) digits = digits.padEnd(point + places + 1, "0");
  const keep = digits.slice(0, point + places);
  const next = digits.charCodeAt(point + places) - 48;
  let kept = (keep.length ? keep : "0").split("").map((c) => c.charCodeAt(0) - 48);
  if (next >= 5) {
    let i = kept.length - 1;
    for (; i >= 0; i--) {
      if (kept[i] < 9) {
        kept[i] += 1;
        break;
      }
      kept[i] = 0;
    }
    if (i < 0) {
      kept = [1, ...kept];
      point += 1;
    }
  }
  const all = kept.join("").padStart(point + places, "0");
  const whole = all.slice(0, all.length - places).replace(/^0+(?=\d)/, "") || "0";
  const frac = all.slice(all.length - places);
  const text = places > 0 ? `${whole}.${frac}` : whole;
  const isZero = /^[0.]*$/.test(text);
  return negative && !isZero ? `-${text}` : text;
}

/** A distance in kilometres with exactly two decimals: "12.35 km". */
export function formatDistance(km: number | null | undefined): string {
  if (km === null || km === undefined || !Number.isFinite(km)) return DASH;
  return `${toFixedDecimal(km, 2)} km`;
}

/** Seconds as h:mm:ss, or m:ss under an hour. */
export function formatDuration(seconds: number | null | undefined): string {
  if (seconds === null || seconds === undefined || !Number.isFinite(seconds)) return DASH;
  const total = Math.max(0, Math.trunc(seconds));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  const ss = String(s).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${ss}` : `${m}:${ss}`;
}

/** Seconds as hours with two decimals at most; null counts as 0. */
export function toHours(seconds: number | null | undefined): number {
  if (seconds === null || seconds === undefined || !Number.isFinite(seconds)) return 0;
  return Number(toFixedDecimal(seconds / 3600, 2));
}

/** The local calendar day of a moment, as the commands take it: YYYY-MM-DD. */
export function toDay(moment: Date): string {
  return format(moment, "yyyy-MM-dd");
}

/** A moment's day as the range picker shows it: 3 Mar 2026. */
export function formatPickerDay(moment: Date): string {
  return format(moment, "d MMM yyyy");
}

/** A time as a local date and time in the user's locale, or the fallback when absent or unreadable. */
export function formatLocalTime(text: string | null | undefined, fallback: string): string {
  if (text === null || text === undefined || text === "") return fallback;
  const moment = new Date(text);
  if (Number.isNaN(moment.getTime())) return text;
  return moment.toLocaleString();
}

/** "2 hours ago" for a stored time; null when the text is not a readable time. */
export function timeAgo(text: string, now: Date = new Date()): string | null {
  const moment = new Date(text);
  if (Number.isNaN(moment.getTime())) return null;
  try {
    return distanceInWords(moment, now, { addSuffix: true });
  } catch {
    return null;
  }
}
