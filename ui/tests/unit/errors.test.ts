import { describe, expect, it } from "vitest";
import { errorText, isAppError, isCancellation } from "../../src/errors";

describe("errorText", () => {
  const cases: Array<[string, unknown, string]> = [
    ["an AppError gives its message", { kind: "Garmin", message: "Garmin returned 500: oops" }, "Garmin returned 500: oops"],
    ["an AppError with an empty message keeps it", { kind: "Http", message: "" }, ""],
    ["an IPC-layer text is shown itself", "Command sync not found", "Command sync not found"],
    ["an empty text falls through", "", "Something went wrong."],
    ["an Error gives its message", new Error("the bridge is gone"), "the bridge is gone"],
    ["an Error without a message falls through", new Error(""), "Something went wrong."],
    ["a kind without a text message is no AppError", { kind: "Http", message: 5 }, "Something went wrong."],
    ["null", null, "Something went wrong."],
    ["undefined", undefined, "Something went wrong."],
    ["a number", 42, "Something went wrong."],
  ];
  it.each(cases)("%s", (_name, value, text) => {
    expect(errorText(value)).toBe(text);
  });
});

describe("isAppError and isCancellation", () => {
  it("need both texts", () => {
    expect(isAppError({ kind: "X", message: "y" })).toBe(true);
    expect(isAppError({ kind: "X" })).toBe(false);
    expect(isAppError({ message: "y" })).toBe(false);
    expect(isAppError("Cancelled")).toBe(false);
  });
  it("a cancellation is the AppError kind Cancelled only", () => {
    expect(isCancellation({ kind: "Cancelled", message: "Cancelled" })).toBe(true);
    expect(isCancellation({ kind: "cancelled", message: "Cancelled" })).toBe(false);
    expect(isCancellation("Cancelled")).toBe(false);
    expect(isCancellation({ kind: "Cancelled" })).toBe(false);
  });
});
