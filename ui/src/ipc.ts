// The one place that talks to the desktop shell.
//
// Page to host: window.webkit.messageHandlers.kestova.postMessage('{"id":N,"cmd":NAME,"args":{...}}').
// Host to page: window.__KESTOVA__.answer(id, ok, value) once per request, and
// window.__KESTOVA__.emit(name, payload) for every event. The host injects no script, so this module
// defines window.__KESTOVA__ when it is first imported, before any request can be sent.

export interface AppErrorJson {
  kind: string;
  message: string;
}

export interface AuthStatus {
  signed_in: boolean;
  expires_at: string | null;
  client_id: string | null;
}

export interface Profile {
  display_name: string;
  full_name: string | null;
}

export type SyncPhase = "days" | "activities";

export interface SyncProgress {
  phase: SyncPhase;
  done: number;
  total: number | null;
}

export interface LastError {
  kind: string;
  message: string;
  at: string;
}

export interface RowCounts {
  dailySummary: number;
  sleep: number;
  restingHr: number;
  hrv: number;
  activities: number;
  activityLaps: number;
}

export interface SyncStatus {
  running: boolean;
  progress: SyncProgress | null;
  firstSyncCompletedAt: string | null;
  lastSuccessAt: string | null;
  lastAttemptAt: string | null;
  lastError: LastError | null;
  provisionalDays: number;
  rowCounts: RowCounts;
  oldestDay: string | null;
  newestDay: string | null;
  dbPath: string;
}

export interface SignOutResult {
  dataDeleted: boolean;
  message: string | null;
}

export type ClaudeStatus =
  | { kind: "ClaudeNotInstalled" }
  | { kind: "NotConnected" }
  | { kind: "Connected" }
  | { kind: "Stale"; recordedCommand: string }
  | { kind: "Malformed"; reason: string }
  | { kind: "NameTaken" };

export interface ConnectionOverview {
  claude: ClaudeStatus;
  entryName: string;
  command: string;
  exeProblem: string | null;
  hasData: boolean;
  snippet: string;
}

export interface ConnectResult {
  backupPath: string | null;
}

export interface DailySummaryRow {
  day: string;
  steps: number | null;
  calories_total: number | null;
  bb_max: number | null;
  bb_min: number | null;
  stress_avg: number | null;
  [key: string]: unknown;
}

export interface SleepRow {
  day: string;
  score: number | null;
  deep_sleep_seconds: number | null;
  light_sleep_seconds: number | null;
  rem_sleep_seconds: number | null;
  awake_seconds: number | null;
  [key: string]: unknown;
}

export interface HeartRow {
  day: string;
  resting_heart_rate: number | null;
  hrv_last_night_avg: number | null;
  hrv_status: string | null;
}

export interface ActivityRow {
  activity_id: string;
  name: string | null;
  type: string | null;
  sport: string | null;
  start_time: string | null;
  distance: number | null;
  elapsed_seconds: number | null;
  avg_hr: number | null;
  [key: string]: unknown;
}

/** What the self-update facility's check hands back when a newer release is offered. */
export interface UpdateHandle {
  rid: number;
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

type NoArgs = Record<string, never>;
export interface DayRange {
  start: string;
  end: string;
}

/** Every request the page sends: its arguments and what it resolves with. */
export interface Commands {
  start_login: { args: NoArgs; result: null };
  auth_status: { args: NoArgs; result: AuthStatus };
  refresh_token: { args: NoArgs; result: AuthStatus };
  sign_out: { args: { deleteData: boolean }; result: SignOutResult };
  sync_now: { args: NoArgs; result: SyncStatus };
  sync_status: { args: NoArgs; result: SyncStatus };
  get_profile: { args: NoArgs; result: Profile };
  get_daily_summary: { args: DayRange; result: DailySummaryRow[] };
  get_sleep: { args: DayRange; result: SleepRow[] };
  get_heart: { args: DayRange; result: HeartRow[] };
  list_activities: { args: DayRange & { limit?: number | null }; result: ActivityRow[] };
  update_holders: { args: NoArgs; result: boolean };
  mcp_client_snippet: { args: NoArgs; result: string };
  ai_connection_status: { args: NoArgs; result: ConnectionOverview };
  connect_claude_desktop: { args: NoArgs; result: ConnectResult };
  disconnect_claude_desktop: { args: NoArgs; result: ConnectResult };
  "fw:app.version": { args: NoArgs; result: string };
  "fw:opener.open_url": { args: { url: string }; result: null };
  "fw:window.start_dragging": { args: NoArgs; result: null };
  "fw:window.toggle_maximize": { args: NoArgs; result: null };
  "fw:process.restart": { args: NoArgs; result: never };
  "fw:updater.check": { args: NoArgs; result: UpdateHandle | null };
  "fw:updater.download": { args: { rid: number }; result: null };
  "fw:updater.install": { args: { rid: number }; result: null };
  "fw:resources.close": { args: { rid: number }; result: null };
}

export type CommandName = keyof Commands;

/** Every event the host sends and its payload. */
export interface Events {
  "login://done": { client_id: string; expires_at: string };
  "login://failed": AppErrorJson;
  "login://cancelled": null;
  "auth://expired": null;
  "auth://signed-out": null;
  "sync://started": null;
  "sync://progress":
    | { phase: "days"; done: number; total: number; day: string }
    | { phase: "activities"; done: number; total: number | null };
  "sync://finished": { ok: true } | { ok: false; error?: AppErrorJson };
}

export type EventName = keyof Events;
export type Unlisten = () => void;

interface Bridge {
  answer(id: number, ok: boolean, value: unknown): void;
  emit(name: string, payload: unknown): void;
}

interface MessageHandler {
  postMessage(text: string): void;
}

declare global {
  interface Window {
    __KESTOVA__?: Bridge;
    webkit?: { messageHandlers?: { kestova?: MessageHandler } };
  }
}

interface Pending {
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

const pending = new Map<number, Pending>();
const listeners = new Map<string, Set<(payload: unknown) => void>>();
let lastId = 0;

function answer(id: number, ok: boolean, value: unknown) {
  const request = pending.get(id);
  if (!request) return;
  pending.delete(id);
  if (ok) request.resolve(value === undefined ? null : value);
  else request.reject(value);
}

function emit(name: string, payload: unknown) {
  const handlers = listeners.get(name);
  if (!handlers) return;
  // A copy, so a handler that unlistens does not disturb this round.
  for (const handler of [...handlers]) {
    try {
      handler(payload === undefined ? null : payload);
    } catch (error) {
      console.error(`Listener of ${name} failed`, error);
    }
  }
}

if (typeof window !== "undefined") window.__KESTOVA__ = { answer, emit };

/** Sends one request; resolves with its result or rejects with the host's rejection value. */
export function invoke<K extends CommandName>(
  cmd: K,
  ...rest: Commands[K]["args"] extends NoArgs ? [args?: Commands[K]["args"]] : [args: Commands[K]["args"]]
): Promise<Commands[K]["result"]> {
  const args = rest[0] ?? {};
  const handler = typeof window === "undefined" ? undefined : window.webkit?.messageHandlers?.kestova;
  if (!handler) {
    return Promise.reject("The desktop bridge is not available.");
  }
  const id = ++lastId;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
    try {
      handler.postMessage(JSON.stringify({ id, cmd, args }));
    } catch (error) {
      pending.delete(id);
      reject(error);
    }
  });
}

/** Registers a handler for one event; the returned function removes it again. */
export function listen<E extends EventName>(event: E, handler: (payload: Events[E]) => void): Unlisten {
  let handlers = listeners.get(event);
  if (!handlers) {
    handlers = new Set();
    listeners.set(event, handlers);
  }
  // A fresh entry per registration, so registering one function twice needs two unlistens.
  const entry = (payload: unknown) => handler(payload as Events[E]);
  handlers.add(entry);
  return () => {
    listeners.get(event)?.delete(entry);
  };
}
