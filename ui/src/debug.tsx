// What a user or a supporter needs to see when something does not work.
import { useEffect, useState } from "react";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { ChevronDown, ChevronRight } from "lucide-react";
import { invoke } from "./ipc";
import type { AuthStatus, SyncStatus } from "./ipc";
import { errorText } from "./errors";
import { formatCount, formatLocalTime } from "./format";
import { keys } from "./queries";
import { useAvailableUpdate, type CheckResult, type UpdateController } from "./update";
import { Alert, Button, Card, cn } from "./components/ui";

export function lastErrorLine(lastError: SyncStatus["lastError"]): string {
  if (!lastError) return "none";
  return `${lastError.kind}: ${lastError.message} (${formatLocalTime(lastError.at, "never")})`;
}

function Rule() {
  return <hr className="my-3 border-0 border-t border-border" />;
}

function SyncSection({ status }: { status: SyncStatus }) {
  return (
    <div>
      <Rule />
      <h3 className="mb-1 text-[13px] font-semibold text-foreground/80">Sync</h3>
      <p>Last success: {formatLocalTime(status.lastSuccessAt, "never")}</p>
      <p>Last attempt: {formatLocalTime(status.lastAttemptAt, "never")}</p>
      <p>Last error: {lastErrorLine(status.lastError)}</p>
      <p className="tabular">Provisional days: {formatCount(status.provisionalDays)}</p>
      <ul className="tabular mt-1 grid grid-cols-2 gap-x-6 sm:grid-cols-3">
        {Object.entries(status.rowCounts).map(([key, count]) => (
          <li key={key}>
            {key}: {formatCount(Number(count))}
          </li>
        ))}
      </ul>
      <p className="mt-1 break-all">Database: {status.dbPath}</p>
    </div>
  );
}

/** Mounted only while the panel is open: the version is read on each opening. */
function UpdateSection({ updates }: { updates: UpdateController }) {
  const available = useAvailableUpdate(updates);
  const [version, setVersion] = useState<string | null>(null);
  const [versionFailed, setVersionFailed] = useState(false);
  const [checking, setChecking] = useState(false);
  const [result, setResult] = useState<CheckResult | null>(null);

  useEffect(() => {
    let alive = true;
    invoke("fw:app.version").then(
      (text) => alive && setVersion(text),
      () => alive && setVersionFailed(true),
    );
    return () => {
      alive = false;
    };
  }, []);

  const check = async () => {
    if (checking) return;
    setResult(null);
    setChecking(true);
    try {
      setResult(await updates.checkNow());
    } catch {
      setResult("failed");
    } finally {
      setChecking(false);
    }
  };

  return (
    <div>
      <Rule />
      <p>{versionFailed ? "Version unknown" : version !== null ? `Version: ${version}` : "\u00a0"}</p>
      <Button size="sm" variant="outline" className="mt-2" disabled={checking} onClick={() => void check()}>
        Check for updates
      </Button>
      {result === "up-to-date" && <p className="mt-2">Up to date</p>}
      {result === "found" && <p className="mt-2">Update {available} available</p>}
      {result === "failed" && <Alert className="mt-2">Could not check for updates</Alert>}
    </div>
  );
}

export interface DebugPanelProps {
  auth: AuthStatus;
  status: SyncStatus | undefined;
  updates: UpdateController;
}

export function DebugPanel({ auth, status, updates }: DebugPanelProps) {
  const client = useQueryClient();
  const [open, setOpen] = useState(false);
  const refresh = useMutation({
    mutationFn: () => invoke("refresh_token"),
    onSuccess: (fresh) => client.setQueryData(keys.auth, fresh),
  });
  const Chevron = open ? ChevronDown : ChevronRight;
  return (
    <Card className="px-5 py-3">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex items-center gap-1.5 rounded-md py-1 text-[13px] font-medium text-muted-foreground hover:text-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
      >
        <Chevron className="size-4" aria-hidden="true" />
        Debug
      </button>
      {open && (
        <div className={cn("pb-2 pt-2 text-[13px] leading-6 text-muted-foreground")} data-debug-panel>
          <p>Token expires: {formatLocalTime(auth.expires_at, "unknown")}</p>
          <p className="break-all">Client ID: {auth.client_id ?? "unknown"}</p>
          <Button size="sm" variant="outline" className="mt-2" disabled={refresh.isPending} onClick={() => refresh.mutate()}>
            Refresh token
          </Button>
          {refresh.isError && <Alert className="mt-2">{errorText(refresh.error)}</Alert>}
          {status && <SyncSection status={status} />}
          <UpdateSection updates={updates} />
        </div>
      )}
    </Card>
  );
}
