// The signed-in views as lazy components over one shared load of their chunk. The page starts the
// load as it runs, beside the sign-in status request, so a signed-in user does not wait for it
// after the status comes; a failed load is tried again by the next render that needs it.
import { lazy } from "react";

type SignedInViews = typeof import("./signed-in");

let loading: Promise<SignedInViews> | undefined;

export function loadSignedInViews(): Promise<SignedInViews> {
  loading ??= import("./signed-in").catch((error: unknown) => {
    loading = undefined;
    throw error;
  });
  return loading;
}

export const Dashboard = lazy(() => loadSignedInViews().then((views) => ({ default: views.Dashboard })));
export const ConnectDialog = lazy(() => loadSignedInViews().then((views) => ({ default: views.ConnectDialog })));
export const StaleConnectionBanner = lazy(() =>
  loadSignedInViews().then((views) => ({ default: views.StaleConnectionBanner })),
);
export const SignOutDialog = lazy(() => loadSignedInViews().then((views) => ({ default: views.SignOutDialog })));
