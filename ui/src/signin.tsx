// The sign-in card and the state of a sign-in, which the app root keeps for the page's life.
import { Loader2, Watch } from "lucide-react";
import { Alert, Button, Card, Muted } from "./components/ui";

export type SignInPhase = "idle" | "waiting" | "finishing";

export interface SignInState {
  phase: SignInPhase;
  error: string | null;
  expired: boolean;
}

export const initialSignIn: SignInState = { phase: "idle", error: null, expired: false };

export type SignInAction =
  | { type: "press" }
  | { type: "startRejected"; error: string }
  | { type: "loginDone" }
  | { type: "loginFailed"; error: string }
  | { type: "loginCancelled" }
  | { type: "finished" }
  | { type: "finishFailed"; error: string }
  | { type: "expired" }
  | { type: "signedOut" };

/** Shown when the sign-in status read after a completed sign-in still says nobody is signed in. */
export const SIGN_IN_NOT_FINISHED = "Sign-in did not finish. Try again.";

export function signInReducer(state: SignInState, action: SignInAction): SignInState {
  switch (action.type) {
    case "press":
      return { phase: "waiting", error: null, expired: false };
    case "startRejected":
    case "loginFailed":
      return { ...state, phase: "idle", error: action.error };
    case "loginDone":
      return { phase: "finishing", error: null, expired: false };
    case "loginCancelled":
      return { ...state, phase: "idle" };
    case "finished":
      return state.phase === "finishing" ? { ...state, phase: "idle" } : state;
    case "finishFailed":
      return state.phase === "finishing" ? { ...state, phase: "idle", error: action.error } : state;
    case "expired":
      return { ...state, expired: true, phase: "idle" };
    case "signedOut":
      return { ...state, expired: false, phase: "idle" };
  }
}

export interface SignInCardProps {
  phase: SignInPhase;
  error: string | null;
  expired: boolean;
  onSignIn: () => void;
}

export function SignInCard({ phase, error, expired, onSignIn }: SignInCardProps) {
  return (
    <div className="flex min-h-full items-center justify-center px-6 py-12">
      <Card className="w-full max-w-[400px] px-8 pb-8 pt-10 text-center" aria-labelledby="sign-in-title">
        <div className="mx-auto mb-5 flex size-14 items-center justify-center rounded-2xl bg-accent-soft text-primary">
          <Watch className="size-7" strokeWidth={1.75} aria-hidden="true" />
        </div>
        <h1 id="sign-in-title" className="text-2xl font-semibold tracking-tight">
          Kestova
        </h1>
        <p className="mx-auto mt-2 max-w-[30ch] text-sm leading-6 text-muted-foreground">
          Sign in on Garmin's own page. This app never sees your password.
        </p>
        <div className="mt-6 flex flex-col gap-3">
          {expired && phase === "idle" && !error && (
            <Muted role="status">Your Garmin session expired. Sign in again.</Muted>
          )}
          {error && <Alert className="text-left">{error}</Alert>}
          {phase === "finishing" && <Muted role="status">Finishing sign-in…</Muted>}
          <Button className="w-full" disabled={phase !== "idle"} onClick={onSignIn}>
            {phase === "waiting" && <Loader2 className="spin" aria-hidden="true" />}
            Sign in with Garmin
          </Button>
        </div>
      </Card>
    </div>
  );
}
