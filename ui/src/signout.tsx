// Signing out, optionally deleting the synced data, and telling what did not work.
import { useState } from "react";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { toast } from "sonner";
import { LogOut } from "lucide-react";
import { invoke } from "./ipc";
import type { SignOutResult } from "./ipc";
import { errorText } from "./errors";
import { isDataQueryFilter, keys } from "./queries";
import {
  AlertDialog,
  AlertDialogAction,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogTitle,
  AlertDialogTrigger,
  Button,
  Checkbox,
} from "./components/ui";

export type SignOutNotice = { kind: "error" | "warning"; text: string } | null;

/** What an answer of sign_out tells the user. */
export function signOutNotice(deleteData: boolean, result: SignOutResult): SignOutNotice {
  const suffix = result.message ? ` ${result.message}` : "";
  if (deleteData && !result.dataDeleted) {
    return { kind: "error", text: `Signed out, but your synced data was not deleted.${suffix}` };
  }
  if (result.message) return { kind: "warning", text: result.message };
  return null;
}

/**
 * The sign-out request, held by the app root so it outlives the dialog and the dashboard. The
 * profile, the sync status and the data lists are dropped only after the fresh sign-in status has
 * taken the dashboard away: dropped while it is still shown, they would be fetched again at once,
 * and after a deletion that read would create a new empty database.
 */
export function useSignOut() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: (deleteData: boolean) => invoke("sign_out", { deleteData }),
    onSuccess: (result, deleteData) => {
      const notice = signOutNotice(deleteData, result);
      if (notice?.kind === "error") toast.error(notice.text);
      else if (notice?.kind === "warning") toast.warning(notice.text);
    },
    onError: (error) => {
      toast.error(errorText(error));
    },
    onSettled: async (result) => {
      await client.invalidateQueries({ queryKey: keys.auth });
      // The cache tells its views in a batch of its own; let that render happen first.
      await new Promise((resolve) => setTimeout(resolve, 0));
      client.removeQueries({ queryKey: keys.profile });
      if (result) {
        client.removeQueries({ queryKey: keys.sync });
        client.removeQueries(isDataQueryFilter);
      }
    },
  });
}

export function SignOutDialog({ signOut, pending }: { signOut: (deleteData: boolean) => void; pending: boolean }) {
  const [open, setOpen] = useState(false);
  const [deleteData, setDeleteData] = useState(false);
  return (
    <AlertDialog
      open={open}
      onOpenChange={(next) => {
        if (next) setDeleteData(false);
        setOpen(next);
      }}
    >
      <AlertDialogTrigger asChild>
        <Button variant="ghost" size="sm" disabled={pending}>
          <LogOut aria-hidden="true" />
          Sign out
        </Button>
      </AlertDialogTrigger>
      <AlertDialogContent>
        <div className="flex flex-col gap-1.5">
          <AlertDialogTitle>Sign out?</AlertDialogTitle>
          <AlertDialogDescription>Your synced data stays on this computer unless you delete it below.</AlertDialogDescription>
        </div>
        <label className="flex cursor-pointer items-center gap-3 rounded-lg border border-border px-3 py-3 text-sm hover:bg-muted">
          <Checkbox checked={deleteData} onCheckedChange={(value) => setDeleteData(value === true)} />
          Also delete my synced data
        </label>
        <div className="mt-2 flex justify-end gap-2">
          <AlertDialogCancel asChild>
            <Button variant="outline">Cancel</Button>
          </AlertDialogCancel>
          <AlertDialogAction asChild>
            <Button onClick={() => signOut(deleteData)}>Sign out</Button>
          </AlertDialogAction>
        </div>
      </AlertDialogContent>
    </AlertDialog>
  );
}
