// The views shown only once signed in, with the charts, the date picker and the dialogs they draw
// with. They are one chunk of their own, loaded beside the sign-in status so that the sign-in card
// needs only the entry script.
export { Dashboard } from "./dashboard";
export { ConnectDialog, StaleConnectionBanner } from "./connect";
export { SignOutDialog } from "./signout";
