// The query cache: its policy and the keys every screen shares.
import { QueryClient, useQuery, type QueryKey } from "@tanstack/react-query";
import { invoke } from "./ipc";
import { isCancellation } from "./errors";

export const keys = {
  auth: ["auth_status"],
  profile: ["profile"],
  sync: ["sync_status"],
  aiConnection: ["ai-connection"],
} as const;

export type DataCommand = "get_daily_summary" | "get_sleep" | "get_heart" | "list_activities";

const dataCommands: ReadonlySet<unknown> = new Set<DataCommand>([
  "get_daily_summary",
  "get_sleep",
  "get_heart",
  "list_activities",
]);

/** The entries of the four data lists, keyed [command, start, end]. */
export function isDataQuery(key: QueryKey): boolean {
  return dataCommands.has(key[0]);
}

export const isDataQueryFilter = { predicate: (query: { queryKey: QueryKey }) => isDataQuery(query.queryKey) };

/**
 * Answers are stale as soon as they arrive, nothing is retried, and requests run whatever the
 * browser believes about the network (the host is local). Becoming visible again refetches every
 * shown entry; unused entries are dropped after 5 minutes.
 */
export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: 0,
        gcTime: 5 * 60_000,
        retry: false,
        networkMode: "always",
        refetchOnWindowFocus: true,
        refetchOnReconnect: false,
      },
      mutations: { retry: false, networkMode: "always" },
    },
  });
}

export function useAuthStatus() {
  return useQuery({ queryKey: keys.auth, queryFn: () => invoke("auth_status") });
}

export const PROFILE_RETRIES = 3;
export const PROFILE_RETRY_DELAY_MS = 300;

/** The profile, asked only while signed in; a cancelled fetch is asked again, 300 ms later, 3 times. */
export function useProfile(signedIn: boolean) {
  return useQuery({
    queryKey: keys.profile,
    queryFn: () => invoke("get_profile"),
    enabled: signedIn,
    retry: (failures, error) => isCancellation(error) && failures < PROFILE_RETRIES,
    retryDelay: PROFILE_RETRY_DELAY_MS,
  });
}
