// The signed-in view: the first-sync card or the everyday layout, the sync bar with live progress,
// and the data refresh while a sync writes.
import { useEffect, useRef, useState } from "react";
import { useMutation, useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { CloudDownload, RefreshCw, TriangleAlert } from "lucide-react";
import { invoke, listen } from "./ipc";
import type { AppErrorJson, AuthStatus, Events, SyncProgress, SyncStatus } from "./ipc";
import { errorText, isAppError } from "./errors";
import { formatCount, timeAgo, DASH } from "./format";
import { isDataQueryFilter, keys } from "./queries";
import { Alert, Button, Card, ProgressBar, cn } from "./components/ui";
import { DailySummaryCard, DateRangePicker, HeartCard, SleepCard, initialRange, rangeDays, type DateRange } from "./cards";
import { RecentActivitiesTable } from "./activities";
import { DebugPanel } from "./debug";
import type { UpdateController } from "./update";

export const DATA_REFRESH_MS = 2_000;

export type SyncErrorShown = Pick<AppErrorJson, "kind" | "message">;

/** The error a finished sync leaves to show; a cancelled sync (sign-out, exit) shows nothing. */
export function finishedSyncError(payload: Events["sync://finished"]): SyncErrorShown | null {
  if (payload.ok) return null;
  const error = payload.error;
  if (!isAppError(error)) return { kind: "Unknown", message: "Sync failed." };
  if (error.kind === "Cancelled") return null;
  return { kind: error.kind, message: error.message };
}

function readableTime(text: string | null | undefined): number | null {
  if (!text) return null;
  const time = Date.parse(text);
  return Number.isNaN(time) ? null : time;
}

/**
 * The event error when there is one; else the stored last error, unless a sync runs or a later
 * success has replaced it. A cancellation is never shown as a failure.
 */
export function shownSyncError(status: SyncStatus | undefined, eventError: SyncErrorShown | null): SyncErrorShown | null {
  if (eventError) return eventError.kind === "Cancelled" ? null : eventError;
  if (!status || !status.lastError || status.running) return null;
  const { kind, message, at } = status.lastError;
  if (kind === "Cancelled") return null;
  const failedAt = readableTime(at);
  const succeededAt = readableTime(status.lastSuccessAt);
  if (!status.lastSuccessAt || failedAt === null || !(succeededAt !== null && failedAt < succeededAt)) {
    return { kind, message };
  }
  return null;
}

export function progressText(progress: SyncProgress): string {
  if (progress.phase === "days") return `Syncing ${formatCount(progress.done)} / ${formatCount(progress.total ?? 0)} days`;
  if (progress.total === null) return `Syncing activities ${formatCount(progress.done)}`;
  return `Syncing activities ${formatCount(progress.done)} / ${formatCount(progress.total)}`;
}

export function progressPercent(progress: SyncProgress): number {
  if (typeof progress.total !== "number" || progress.total === 0) return 0;
  return Math.round((progress.done / progress.total) * 100);
}

/**
 * What the sync events do to the cache. Progress only patches the cached status and refreshes the
 * data lists at most once per DATA_REFRESH_MS; the end of a sync refreshes them at once.
 */
export function createSyncEvents(
  client: QueryClient,
  setEventError: (error: SyncErrorShown | null) => void,
  refreshMs = DATA_REFRESH_MS,
) {
  let pending: ReturnType<typeof setTimeout> | null = null;
  const patch = (change: Partial<SyncStatus>) =>
    client.setQueryData<SyncStatus>(keys.sync, (old) => (old ? { ...old, ...change } : old));
  const cancelRefresh = () => {
    if (pending !== null) clearTimeout(pending);
    pending = null;
  };
  return {
    started() {
      setEventError(null);
      patch({ running: true, progress: null });
    },
    progress(payload: Events["sync://progress"]) {
      patch({
        running: true,
        progress: { phase: payload.phase, done: payload.done, total: payload.total ?? null },
      });
      if (pending === null) {
        pending = setTimeout(() => {
          pending = null;
          void client.invalidateQueries(isDataQueryFilter);
        }, refreshMs);
      }
    },
    finished(payload: Events["sync://finished"]) {
      cancelRefresh();
      setEventError(finishedSyncError(payload));
      patch({ running: false, progress: null });
      void client.invalidateQueries({ queryKey: keys.sync });
      void client.invalidateQueries(isDataQueryFilter);
    },
    dispose: cancelRefresh,
  };
}

export interface SyncControllerValue {
  status: SyncStatus | undefined;
  /** A status request is under way (the first one, a refetch, or the one after a sync). */
  statusFetching: boolean;
  statusError: string | null;
  error: SyncErrorShown | null;
  start: () => void;
  starting: boolean;
}

export function useSyncController(): SyncControllerValue {
  const client = useQueryClient();
  const statusQuery = useQuery({ queryKey: keys.sync, queryFn: () => invoke("sync_status") });
  const [eventError, setEventError] = useState<SyncErrorShown | null>(null);

  useEffect(() => {
    const events = createSyncEvents(client, setEventError);
    const unlisten = [
      listen("sync://started", () => events.started()),
      listen("sync://progress", (payload) => events.progress(payload)),
      listen("sync://finished", (payload) => events.finished(payload)),
    ];
    return () => {
      for (const stop of unlisten) stop();
      events.dispose();
    };
  }, [client]);

  const startRequest = useMutation({
    mutationFn: () => invoke("sync_now"),
    onSuccess: (status) => client.setQueryData(keys.sync, status),
    onError: (error) => {
      if (isAppError(error) && error.kind === "NotSignedIn") {
        void client.invalidateQueries({ queryKey: keys.auth });
      } else if (isAppError(error)) {
        setEventError({ kind: error.kind, message: error.message });
      } else {
        setEventError({ kind: "Unknown", message: errorText(error) });
      }
    },
  });

  return {
    status: statusQuery.data,
    statusFetching: statusQuery.isFetching,
    statusError: statusQuery.isError ? errorText(statusQuery.error) : null,
    error: shownSyncError(statusQuery.data, eventError),
    start: () => {
      setEventError(null);
      startRequest.mutate();
    },
    starting: startRequest.isPending,
  };
}

function totalRows(status: SyncStatus | undefined): number {
  if (!status) return 0;
  return Object.values(status.rowCounts).reduce((sum, count) => sum + (Number(count) || 0), 0);
}

function syncFailedText(error: SyncErrorShown): string {
  return `Sync failed (${error.kind}): ${error.message}`;
}

function AccountNote() {
  return (
    <Alert className="flex items-start gap-2">
      <TriangleAlert className="mt-0.5 size-4 shrink-0" aria-hidden="true" />
      <span>
        This data was synced from a different Garmin account. Sign out and tick "Also delete my synced data", then sign in
        again.
      </span>
    </Alert>
  );
}

export function SyncBar({ sync, className }: { sync: SyncControllerValue; className?: string }) {
  const { status, statusError, error, start, starting } = sync;
  const running = status?.running === true;
  let idleText = "Not synced yet";
  if (status?.lastSuccessAt) idleText = `Last synced ${timeAgo(status.lastSuccessAt) ?? DASH}`;
  return (
    <div className={cn("flex min-w-0 flex-col gap-2", className)}>
      <div className="flex min-h-8 flex-wrap items-center gap-x-4 gap-y-2">
        <Button size="sm" variant="outline" disabled={!status || running || starting} onClick={start}>
          <RefreshCw className={cn(running && "spin")} aria-hidden="true" />
          Sync now
        </Button>
        {running ? (
          <div className="flex min-w-0 flex-1 items-center gap-3" role="status">
            <span className="tabular text-[13px] font-medium">{status.progress ? progressText(status.progress) : "Syncing…"}</span>
            {status.progress && <ProgressBar label="Sync progress" value={progressPercent(status.progress)} className="w-48" />}
          </div>
        ) : (
          <span className="text-[13px] text-muted-foreground">{idleText}</span>
        )}
      </div>
      {statusError !== null && !status && <Alert>Could not read the sync status: {statusError}</Alert>}
      {error && error.kind !== "AccountMismatch" && !running && <Alert>{syncFailedText(error)}</Alert>}
    </div>
  );
}

function FirstSyncCard({ sync }: { sync: SyncControllerValue }) {
  const { error } = sync;
  return (
    <div className="flex justify-center pt-[8vh]">
      <Card className="w-full max-w-[460px] px-8 pb-8 pt-9 text-center">
        <div className="mx-auto mb-5 flex size-14 items-center justify-center rounded-2xl bg-accent-soft text-primary">
          <CloudDownload className="size-7" strokeWidth={1.75} aria-hidden="true" />
        </div>
        <h1 className="text-xl font-semibold tracking-tight">Sync your last 12 months</h1>
        <p className="mx-auto mt-2 max-w-[36ch] text-sm leading-6 text-muted-foreground">
          Copies your Garmin data to this computer. It can take a few minutes.
        </p>
        <div className="mt-6 flex flex-col gap-3">
          <Button className="w-full" disabled={sync.starting} onClick={sync.start}>
            Sync now
          </Button>
          {error?.kind === "AccountMismatch" && <AccountNote />}
          {error && error.kind !== "AccountMismatch" && <Alert className="text-left">{syncFailedText(error)}</Alert>}
        </div>
      </Card>
    </div>
  );
}

export interface DashboardProps {
  auth: AuthStatus;
  updates: UpdateController;
}

type Layout = "first-sync" | "everyday";

export function Dashboard({ auth, updates }: DashboardProps) {
  const sync = useSyncController();
  const [range, setRange] = useState<DateRange>(() => initialRange(new Date()));
  const { status, error } = sync;
  const rows = totalRows(status);
  const notStarted = status !== undefined && !status.firstSyncCompletedAt && !status.running;
  const paused = notStarted && rows > 0;
  const days = rangeDays(range);

  // The cached status's row counts are those of before a sync, so right after a first sync ends
  // it would read as "first sync" again until the fresh status arrives: hold the shown layout
  // while a status request is under way.
  const shownLayout = useRef<Layout | null>(null);
  let layout: Layout;
  if (sync.statusFetching && status !== undefined && shownLayout.current) layout = shownLayout.current;
  else layout = notStarted && rows === 0 ? "first-sync" : "everyday";
  useEffect(() => {
    shownLayout.current = layout;
  });
  const firstSync = layout === "first-sync";

  return (
    <div className="mx-auto flex w-full max-w-[1240px] flex-col gap-4 px-6 pb-10 pt-5">
      {firstSync ? (
        <FirstSyncCard sync={sync} />
      ) : (
        <>
          <div className="flex flex-wrap items-start justify-between gap-3">
            <SyncBar sync={sync} className="flex-1" />
            <DateRangePicker range={range} onChange={setRange} />
          </div>
          {paused && status && (
            <Card className="flex flex-wrap items-center justify-between gap-3 px-5 py-3">
              <span className="tabular text-[13px]">Sync paused at {formatCount(status.rowCounts.dailySummary)} days</span>
              <Button size="sm" disabled={sync.starting} onClick={sync.start}>
                Continue
              </Button>
            </Card>
          )}
          {error?.kind === "AccountMismatch" && <AccountNote />}
          <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
            <DailySummaryCard days={days} />
            <SleepCard days={days} />
            <HeartCard days={days} />
          </div>
          <RecentActivitiesTable days={days} />
        </>
      )}
      <DebugPanel auth={auth} status={status} updates={updates} />
    </div>
  );
}
