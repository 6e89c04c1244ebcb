// Connecting the MCP mode to Claude Desktop, the snippet for other AI clients, and the banner that
// repairs a connection pointing at another copy of the app.
import { useState } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { toast } from "sonner";
import { Check, ChevronRight, Copy, Download, Sparkles } from "lucide-react";
import { invoke } from "./ipc";
import type { AppErrorJson, ConnectionOverview } from "./ipc";
import { errorText, isAppError } from "./errors";
import { keys } from "./queries";
import {
  Alert,
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogTitle,
  DialogTrigger,
  Muted,
  cn,
} from "./components/ui";

export const CLAUDE_DOWNLOAD_URL = "https://claude.ai/download";
export const STALE_TEXT =
  "Your Claude connection is out of date. Reconnect to point Claude Desktop at this copy of the app.";
export const COPY_FAILED_TEXT = "Could not copy. Select the text and copy it by hand.";

export function useConnectionStatus() {
  return useQuery({ queryKey: keys.aiConnection, queryFn: () => invoke("ai_connection_status") });
}

/** One view's connect and disconnect requests; the status is asked again after either settles. */
export function useConnectionController() {
  const client = useQueryClient();
  const status = useConnectionStatus();
  const refresh = () => client.invalidateQueries({ queryKey: keys.aiConnection });
  const connect = useMutation({ mutationFn: () => invoke("connect_claude_desktop"), onSettled: refresh });
  const disconnect = useMutation({ mutationFn: () => invoke("disconnect_claude_desktop"), onSettled: refresh });
  return { status, connect, disconnect };
}

/** Every kind leaves the config as it was, except a failed write check and a file system failure. */
export function untouched(kind: string): boolean {
  return kind !== "Io" && kind !== "VerifyFailed";
}

export interface Problem {
  text: string;
  untouched: boolean;
}

export function connectionProblem(overview: ConnectionOverview, requestError: AppErrorJson | null): Problem | null {
  if (requestError) return { text: requestError.message, untouched: untouched(requestError.kind) };
  if (overview.claude.kind === "Malformed") {
    return { text: `The Claude Desktop config is not usable: ${overview.claude.reason}`, untouched: true };
  }
  if (overview.claude.kind === "NameTaken") {
    return {
      text: `Claude Desktop already has an entry named "${overview.entryName}" that is not Kestova's.`,
      untouched: true,
    };
  }
  return null;
}

async function writeClipboard(text: string): Promise<void> {
  if (navigator.clipboard?.writeText) {
    try {
      await navigator.clipboard.writeText(text);
      return;
    } catch {
      // Fall back to the selection below; some web views refuse the async clipboard.
    }
  }
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.appendChild(area);
  area.select();
  let copied = false;
  try {
    copied = document.execCommand("copy");
  } finally {
    area.remove();
  }
  if (!copied) throw new Error("the clipboard refused the text");
}

export function SnippetBlock({ snippet }: { snippet: string }) {
  const [copied, setCopied] = useState(false);
  return (
    <div className="flex flex-col items-start gap-2">
      <pre
        className="max-h-56 w-full select-text overflow-auto rounded-lg border border-border bg-muted px-3 py-2.5 font-mono text-xs leading-5"
        data-snippet
      >
        {snippet}
      </pre>
      <Button
        size="sm"
        variant="outline"
        onClick={() => {
          writeClipboard(snippet).then(
            () => setCopied(true),
            () => toast.error(COPY_FAILED_TEXT),
          );
        }}
      >
        {copied ? <Check aria-hidden="true" /> : <Copy aria-hidden="true" />}
        {copied ? "Copied" : "Copy"}
      </Button>
    </div>
  );
}

function OtherClients({ snippet }: { snippet: string }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="border-t border-border pt-4">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex items-center gap-1.5 rounded-md text-sm font-medium hover:text-foreground/80 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
      >
        <ChevronRight className={cn("size-4 transition-transform", open && "rotate-90")} aria-hidden="true" />
        Other AI clients
      </button>
      {open && (
        <div className="mt-3 flex flex-col gap-3">
          <Muted>For Claude Code, Cursor and others, add this to the client's MCP config. The app does not edit those files.</Muted>
          <SnippetBlock snippet={snippet} />
        </div>
      )}
    </div>
  );
}

function ConnectBody() {
  const { status, connect, disconnect } = useConnectionController();
  if (status.isPending) return <Muted role="status">Checking Claude Desktop…</Muted>;
  if (status.isError) return <Alert>{errorText(status.error)}</Alert>;
  const overview = status.data;
  const busy = connect.isPending || disconnect.isPending;
  const failure = connect.error ?? disconnect.error;
  const requestError = isAppError(failure) ? failure : null;
  const problem = connectionProblem(overview, requestError);
  const kind = overview.claude.kind;
  const connectDisabled = busy || overview.exeProblem !== null;
  const backupPath = connect.data?.backupPath ?? null;
  const sendConnect = () => connect.mutate();

  return (
    <div className="flex flex-col gap-4">
      <section className="flex flex-col gap-3" aria-labelledby="claude-desktop-heading">
        <h3 id="claude-desktop-heading" className="text-sm font-semibold">
          Claude Desktop
        </h3>
        {overview.exeProblem && <Alert>{overview.exeProblem}</Alert>}
        {kind === "ClaudeNotInstalled" && (
          <>
            <p className="text-sm">Install Claude Desktop, open it once, come back and press Connect.</p>
            <div>
              <Button
                variant="outline"
                size="sm"
                onClick={() => {
                  invoke("fw:opener.open_url", { url: CLAUDE_DOWNLOAD_URL }).catch((error) => toast.error(errorText(error)));
                }}
              >
                <Download aria-hidden="true" />
                Download Claude Desktop
              </Button>
            </div>
          </>
        )}
        {kind === "NotConnected" && !problem && (
          <div>
            <Button disabled={connectDisabled} onClick={sendConnect}>
              Connect
            </Button>
          </div>
        )}
        {kind === "Stale" && (
          <>
            <p className="text-sm">{STALE_TEXT}</p>
            <div>
              <Button disabled={connectDisabled} onClick={sendConnect}>
                Reconnect
              </Button>
            </div>
          </>
        )}
        {kind === "Connected" && (
          <>
            <p className="flex items-center gap-2 text-sm font-medium">
              <span className="flex size-5 items-center justify-center rounded-full bg-accent-soft text-primary">
                <Check className="size-3.5" strokeWidth={3} aria-hidden="true" />
              </span>
              Connected. One more step: restart Claude Desktop.
            </p>
            <ol className="ml-5 list-decimal space-y-1 text-sm">
              <li>Quit Claude completely from the tray icon. Closing the window is not enough.</li>
              <li>Open Claude Desktop again.</li>
            </ol>
            {backupPath && (
              <Muted>
                Your previous config was saved to <span className="break-all font-mono text-xs">{backupPath}</span>
              </Muted>
            )}
            <div>
              <Button variant="outline" size="sm" disabled={busy} onClick={() => disconnect.mutate()}>
                Disconnect
              </Button>
            </div>
          </>
        )}
        {problem && (
          <div role="alert" className="rounded-lg border border-destructive/30 bg-destructive-soft px-3 py-2 text-[13px] leading-5 text-destructive">
            <p>{problem.text}</p>
            {problem.untouched && <p className="mt-1">Nothing was changed.</p>}
          </div>
        )}
        {requestError && kind === "NotConnected" && (
          <div>
            <Button disabled={connectDisabled} onClick={sendConnect}>
              Try again
            </Button>
          </div>
        )}
      </section>
      {!overview.hasData && <Muted>Claude won't see any data until you've run a sync.</Muted>}
      {(problem || kind === "ClaudeNotInstalled") && <SnippetBlock snippet={overview.snippet} />}
      <OtherClients snippet={overview.snippet} />
    </div>
  );
}

export function ConnectDialog() {
  return (
    <Dialog>
      <DialogTrigger asChild>
        <Button variant="ghost" size="sm">
          <Sparkles aria-hidden="true" />
          Connect to your AI
        </Button>
      </DialogTrigger>
      <DialogContent aria-describedby="connect-description">
        <div className="flex flex-col gap-1.5 pr-6">
          <DialogTitle>Connect to your AI</DialogTitle>
          <DialogDescription id="connect-description">
            Lets Claude Desktop read your synced Garmin data on this computer.
          </DialogDescription>
        </div>
        <ConnectBody />
      </DialogContent>
    </Dialog>
  );
}

export function StaleConnectionBanner() {
  const { status, connect } = useConnectionController();
  const overview = status.data;
  if (!overview || overview.claude.kind !== "Stale") return null;
  return (
    <div role="status" className="flex flex-wrap items-center gap-x-4 gap-y-2 border-b border-border bg-muted px-6 py-2.5 text-[13px]">
      <span className="min-w-0 flex-1">
        {STALE_TEXT}
        {connect.isError && <span className="ml-2 text-destructive">{errorText(connect.error)}</span>}
      </span>
      <Button
        size="sm"
        disabled={connect.isPending || overview.exeProblem !== null}
        onClick={() => connect.mutate()}
      >
        Reconnect
      </Button>
    </div>
  );
}
