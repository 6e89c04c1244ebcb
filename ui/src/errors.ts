// How every screen turns a failure into words.
import type { AppErrorJson } from "./ipc";

/** A rejection carrying the host's {kind, message} error object. */
export function isAppError(value: unknown): value is AppErrorJson {
  if (typeof value !== "object" || value === null) return false;
  const { kind, message } = value as Record<string, unknown>;
  return typeof kind === "string" && typeof message === "string";
}

/** The text shown for a failure of any shape. */
export function errorText(value: unknown): string {
  if (isAppError(value)) return value.message;
  if (typeof value === "string" && value.length > 0) return value;
  if (value instanceof Error && value.message.length > 0) return value.message;
  return "Something went wrong.";
}

export function isCancellation(value: unknown): boolean {
  return isAppError(value) && value.kind === "Cancelled";
}
