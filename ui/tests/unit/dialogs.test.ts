import { describe, expect, it } from "vitest";
import { connectionProblem, untouched } from "../../src/connect";
import { signOutNotice } from "../../src/signout";
import type { ClaudeStatus, ConnectionOverview } from "../../src/ipc";

const overview = (claude: ClaudeStatus): ConnectionOverview => ({
  claude, entryName: "kestova", command: "/opt/kestova/kestova", exeProblem: null, hasData: true, snippet: "{}",
});

describe("connection problem", () => {
  it.each([
    ["none for a plain status", overview({ kind: "NotConnected" }), null, null],
    ["a request error wins", overview({ kind: "Malformed", reason: "the file is not UTF-8" }), { kind: "ChangedDuringWrite", message: "changed" }, { text: "changed", untouched: true }],
    ["a failed write check changed the file", overview({ kind: "NotConnected" }), { kind: "VerifyFailed", message: "verify" }, { text: "verify", untouched: false }],
    ["an I/O failure may have changed it", overview({ kind: "Stale", recordedCommand: "" }), { kind: "Io", message: "disk full" }, { text: "disk full", untouched: false }],
    ["malformed config", overview({ kind: "Malformed", reason: "not valid JSON: line 1" }), null, { text: "The Claude Desktop config is not usable: not valid JSON: line 1", untouched: true }],
    ["a foreign entry of the same name", overview({ kind: "NameTaken" }), null, { text: 'Claude Desktop already has an entry named "kestova" that is not Kestova\'s.', untouched: true }],
  ])("%s", (_name, status, error, problem) => {
    expect(connectionProblem(status, error)).toEqual(problem);
  });
  it("only Io and VerifyFailed touch the file", () => {
    expect(["Io", "VerifyFailed", "NameTaken", "Malformed", "ClaudeNotInstalled"].map(untouched)).toEqual([false, false, true, true, true]);
  });
});

describe("sign-out notice", () => {
  it.each([
    ["everything worked", true, { dataDeleted: true, message: null }, null],
    ["no deletion asked, nothing to say", false, { dataDeleted: false, message: null }, null],
    ["deletion asked and not done", true, { dataDeleted: false, message: "Database error: busy" }, { kind: "error", text: "Signed out, but your synced data was not deleted. Database error: busy" }],
    ["deletion asked and not done, no message", true, { dataDeleted: false, message: null }, { kind: "error", text: "Signed out, but your synced data was not deleted." }],
    ["deleted, but the website data stayed", true, { dataDeleted: true, message: "Network error: signed out, but clearing Garmin's website data failed: x" }, { kind: "warning", text: "Network error: signed out, but clearing Garmin's website data failed: x" }],
    ["no deletion asked, a message", false, { dataDeleted: false, message: "note" }, { kind: "warning", text: "note" }],
  ] as const)("%s", (_name, deleteData, result, notice) => {
    expect(signOutNotice(deleteData, result)).toEqual(notice);
  });
});
