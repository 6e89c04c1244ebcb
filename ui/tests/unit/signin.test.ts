import { describe, expect, it } from "vitest";
import { initialSignIn, signInReducer, type SignInAction, type SignInState } from "../../src/signin";

const run = (actions: SignInAction[], from: SignInState = initialSignIn) => actions.reduce(signInReducer, from);

describe("sign-in transitions", () => {
  const cases: Array<[string, SignInAction[], SignInState]> = [
    ["press: waiting, error and expired cleared", [{ type: "expired" }, { type: "loginFailed", error: "x" }, { type: "press" }], { phase: "waiting", error: null, expired: false }],
    ["start rejected", [{ type: "press" }, { type: "startRejected", error: "no window" }], { phase: "idle", error: "no window", expired: false }],
    ["done: finishing", [{ type: "press" }, { type: "loginDone" }], { phase: "finishing", error: null, expired: false }],
    ["failed: the payload's message", [{ type: "press" }, { type: "loginFailed", error: "Garmin returned 401: bad ticket" }], { phase: "idle", error: "Garmin returned 401: bad ticket", expired: false }],
    ["cancelled: back to idle, no error", [{ type: "press" }, { type: "loginCancelled" }], { phase: "idle", error: null, expired: false }],
    ["the expired note does not come back after a cancelled sign-in", [{ type: "expired" }, { type: "press" }, { type: "loginCancelled" }], { phase: "idle", error: null, expired: false }],
    ["finished ends the finishing phase", [{ type: "press" }, { type: "loginDone" }, { type: "finished" }], { phase: "idle", error: null, expired: false }],
    ["finished outside finishing changes nothing", [{ type: "press" }, { type: "finished" }], { phase: "waiting", error: null, expired: false }],
    ["a failed status read after done ends finishing with its reason", [{ type: "press" }, { type: "loginDone" }, { type: "finishFailed", error: "Keychain error: locked" }], { phase: "idle", error: "Keychain error: locked", expired: false }],
    ["a late status failure does not reach a later sign-in", [{ type: "loginDone" }, { type: "finished" }, { type: "finishFailed", error: "late" }], { phase: "idle", error: null, expired: false }],
    ["expired", [{ type: "press" }, { type: "loginDone" }, { type: "expired" }], { phase: "idle", error: null, expired: true }],
    ["signed out clears expired", [{ type: "expired" }, { type: "signedOut" }], { phase: "idle", error: null, expired: false }],
  ];
  it.each(cases)("%s", (_name, actions, state) => {
    expect(run(actions)).toEqual(state);
  });
});
