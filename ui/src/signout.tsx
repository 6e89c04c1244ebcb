// The sign-out dialog: the choice to delete the synced data, then the request the app root holds.
import { useState } from "react";
import { LogOut } from "lucide-react";
import { Button } from "./components/ui";
import {
  AlertDialog,
  AlertDialogAction,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogTitle,
  AlertDialogTrigger,
  Checkbox,
} from "./components/overlays";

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
