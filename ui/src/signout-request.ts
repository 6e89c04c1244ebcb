// The sign-out request and what its answer tells the user. The app root holds it, so it lives in
// the entry script; the dialog that starts it is loaded with the signed-in views.
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { toast } from "sonner";
import { invoke } from "./ipc";
import type { SignOutResult } from "./ipc";
import { errorText } from "./errors";
import { isDataQueryFilter, keys } from "./queries";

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
