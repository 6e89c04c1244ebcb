// The frame of the page: theme, query cache, the app root with its title bar and main view, the
// session events and the toast area.
import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState } from "react";
import type { CSSProperties, MouseEvent, ReactNode } from "react";
import { QueryClientProvider, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { Toaster } from "sonner";
import { CircleCheck, Info, Loader2, Moon, OctagonX, Sun, TriangleAlert } from "lucide-react";
import { invoke, listen } from "./ipc";
import { errorText } from "./errors";
import { keys, useAuthStatus, useProfile } from "./queries";
import { SIGN_IN_NOT_FINISHED, SignInCard, initialSignIn, signInReducer } from "./signin";
import { Dashboard } from "./dashboard";
import { ConnectDialog, StaleConnectionBanner } from "./connect";
import { SignOutDialog, useSignOut } from "./signout";
import { createUpdateController } from "./update";
import { cn } from "./components/ui";

// Theme.

export type Theme = "light" | "dark";
export const THEME_KEY = "theme";
const DARK_QUERY = "(prefers-color-scheme: dark)";

interface ThemeValue {
  theme: Theme;
  toggle: () => void;
}

const ThemeContext = createContext<ThemeValue | null>(null);

/** The stored choice, when it is one of the two themes and storage can be read. */
export function readStoredTheme(read: () => string | null): Theme | null {
  try {
    const value = read();
    return value === "light" || value === "dark" ? value : null;
  } catch {
    return null;
  }
}

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(DARK_QUERY).matches;
}

export function ThemeProvider({ children }: { children: ReactNode }) {
  const [choice, setChoice] = useState<Theme | null>(() => readStoredTheme(() => window.localStorage.getItem(THEME_KEY)));
  const [systemDark, setSystemDark] = useState(systemPrefersDark);

  useEffect(() => {
    if (typeof window.matchMedia !== "function") return;
    const query = window.matchMedia(DARK_QUERY);
    const onChange = (event: MediaQueryListEvent) => setSystemDark(event.matches);
    // Older WebKit has only the deprecated listener form.
    if (typeof query.addEventListener === "function") {
      query.addEventListener("change", onChange);
      return () => query.removeEventListener("change", onChange);
    }
    query.addListener(onChange);
    return () => query.removeListener(onChange);
  }, []);

  const theme: Theme = choice ?? (systemDark ? "dark" : "light");

  useLayoutEffect(() => {
    document.documentElement.classList.toggle("dark", theme === "dark");
  }, [theme]);

  const toggle = useCallback(() => {
    const next: Theme = theme === "dark" ? "light" : "dark";
    try {
      window.localStorage.setItem(THEME_KEY, next);
    } catch {
      // The switch still holds for this session.
    }
    setChoice(next);
  }, [theme]);

  const value = useMemo(() => ({ theme, toggle }), [theme, toggle]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeValue {
  const value = useContext(ThemeContext);
  if (!value) throw new Error("useTheme must be used inside <ThemeProvider>");
  return value;
}

export function ThemeToggle() {
  const { theme, toggle } = useTheme();
  const dark = theme === "dark";
  return (
    <button
      type="button"
      onClick={toggle}
      aria-label={`Switch to ${dark ? "light" : "dark"} theme`}
      className="relative h-7 w-[52px] shrink-0 rounded-full border border-border bg-muted transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
    >
      <span
        className={cn(
          "absolute left-[3px] top-1/2 flex size-5 -translate-y-1/2 items-center justify-center rounded-full shadow-sm transition-transform duration-[250ms] ease-out",
          dark ? "translate-x-6 bg-[#2c3744] text-[#c9d4ff]" : "bg-white text-[#d97706]",
        )}
      >
        {dark ? <Moon className="size-3" aria-hidden="true" /> : <Sun className="size-3.5" aria-hidden="true" />}
      </span>
    </button>
  );
}

// Title bar.

/** Press starts a window move, a double click maximizes or restores; buttons are no drag regions. */
function onDragRegionMouseDown(event: MouseEvent<HTMLElement>) {
  if (event.button !== 0) return;
  const target = event.target as HTMLElement;
  if (!target.hasAttribute("data-drag-region")) return;
  const operation = event.detail === 2 ? "fw:window.toggle_maximize" : "fw:window.start_dragging";
  invoke(operation).catch(() => {});
}

interface TitleBarProps {
  title: string;
  signedIn: boolean;
  signOut: (deleteData: boolean) => void;
  signingOut: boolean;
}

function TitleBar({ title, signedIn, signOut, signingOut }: TitleBarProps) {
  return (
    <header
      data-drag-region=""
      onMouseDown={onDragRegionMouseDown}
      className="flex h-12 shrink-0 items-center gap-2 border-b border-border bg-card/70 px-4 backdrop-blur"
    >
      <img src="/kestova.svg" alt="" width={20} height={20} className="pointer-events-none shrink-0" draggable={false} />
      <span data-drag-region="" className="min-w-0 flex-1 truncate font-heading text-[15px] font-semibold tracking-tight">
        {title}
      </span>
      <div className="flex items-center gap-1">
        {signedIn && <ConnectDialog />}
        {signedIn && <SignOutDialog signOut={signOut} pending={signingOut} />}
        <div className="ml-2">
          <ThemeToggle />
        </div>
      </div>
    </header>
  );
}

// The app root.

function AppRoot() {
  const client = useQueryClient();
  const [signIn, dispatch] = useReducer(signInReducer, initialSignIn);
  const [updates] = useState(createUpdateController);
  const doneRound = useRef(0);
  const auth = useAuthStatus();
  const signedIn = auth.data?.signed_in === true;
  const showSignedIn = signedIn && signIn.phase !== "finishing";
  const profile = useProfile(signedIn);
  const signOut = useSignOut();

  useEffect(() => {
    updates.start();
    return () => updates.stop();
  }, [updates]);

  useEffect(() => {
    const unlisten = [
      listen("login://done", () => {
        const round = ++doneRound.current;
        dispatch({ type: "loginDone" });
        client.removeQueries({ queryKey: keys.profile });
        void client.invalidateQueries({ queryKey: keys.auth }).then(() => {
          // A refetch that failed or still says signed out ends the finishing phase with its
          // reason, so the card does not stay disabled.
          if (round !== doneRound.current) return;
          const state = client.getQueryState<{ signed_in: boolean }>(keys.auth);
          if (state?.status === "error") dispatch({ type: "finishFailed", error: errorText(state.error) });
          else if (state?.data && !state.data.signed_in) dispatch({ type: "finishFailed", error: SIGN_IN_NOT_FINISHED });
        });
      }),
      listen("login://failed", (payload) => dispatch({ type: "loginFailed", error: errorText(payload) })),
      listen("login://cancelled", () => dispatch({ type: "loginCancelled" })),
      listen("auth://expired", () => {
        doneRound.current++;
        dispatch({ type: "expired" });
        client.removeQueries({ queryKey: keys.profile });
        void client.invalidateQueries({ queryKey: keys.auth });
      }),
      listen("auth://signed-out", () => {
        doneRound.current++;
        dispatch({ type: "signedOut" });
        client.removeQueries({ queryKey: keys.profile });
        void client.invalidateQueries({ queryKey: keys.auth });
      }),
    ];
    return () => unlisten.forEach((stop) => stop());
  }, [client]);

  // The finishing phase ends once the fresh status says signed in and the profile has settled.
  useEffect(() => {
    if (signIn.phase === "finishing" && signedIn && profile.status !== "pending") dispatch({ type: "finished" });
  }, [signIn.phase, signedIn, profile.status]);

  const startSignIn = () => {
    dispatch({ type: "press" });
    invoke("start_login").catch((error) => dispatch({ type: "startRejected", error: errorText(error) }));
  };

  const title = showSignedIn && profile.data ? profile.data.display_name : "Kestova";
  let main: ReactNode = null;
  if (auth.status !== "pending") {
    if (showSignedIn && auth.data) {
      main = (
        <>
          <StaleConnectionBanner />
          <div className="min-h-0 flex-1 overflow-y-auto">
            <Dashboard auth={auth.data} updates={updates} />
          </div>
        </>
      );
    } else {
      const error = signIn.error ?? (auth.isError ? errorText(auth.error) : null);
      main = (
        <div className="min-h-0 flex-1 overflow-y-auto">
          <SignInCard phase={signIn.phase} error={error} expired={signIn.expired} onSignIn={startSignIn} />
        </div>
      );
    }
  }

  return (
    <div className="flex h-full flex-col">
      <TitleBar
        title={title}
        signedIn={showSignedIn}
        signOut={(deleteData) => signOut.mutate(deleteData)}
        signingOut={signOut.isPending}
      />
      <main className="flex min-h-0 flex-1 flex-col">{main}</main>
    </div>
  );
}

function ToastArea() {
  const { theme } = useTheme();
  return (
    <Toaster
      position="bottom-right"
      theme={theme}
      visibleToasts={3}
      duration={4000}
      gap={8}
      style={
        {
          "--normal-bg": "var(--popover)",
          "--normal-text": "var(--foreground)",
          "--normal-border": "var(--border)",
        } as CSSProperties
      }
      icons={{
        success: <CircleCheck className="size-4 text-primary" />,
        info: <Info className="size-4" />,
        warning: <TriangleAlert className="size-4 text-warning" />,
        error: <OctagonX className="size-4 text-destructive" />,
        loading: <Loader2 className="spin size-4" />,
      }}
      toastOptions={{
        style: { fontFamily: "var(--font-sans)", fontSize: "13px", borderRadius: "12px" },
        actionButtonStyle: {
          background: "var(--primary)",
          color: "var(--primary-foreground)",
          borderRadius: "8px",
          fontWeight: 600,
          padding: "0 10px",
          height: "28px",
        },
      }}
    />
  );
}

export function Root({ client }: { client: QueryClient }) {
  return (
    <ThemeProvider>
      <QueryClientProvider client={client}>
        <AppRoot />
        <ToastArea />
      </QueryClientProvider>
    </ThemeProvider>
  );
}
