// The newest activities of the chosen range.
import { invoke } from "./ipc";
import type { ActivityRow, DayRange } from "./ipc";
import { DASH, formatDistance, formatDuration } from "./format";
import { DataCard } from "./cards";
import { Badge } from "./components/ui";

export const ACTIVITY_LIMIT = 20;

export interface ActivityCells {
  date: string;
  sport: string;
  distance: string;
  duration: string;
  avgHr: string;
}

export function activityCells(row: ActivityRow): ActivityCells {
  return {
    date: row.start_time === null || row.start_time === undefined ? DASH : row.start_time.slice(0, 10),
    sport: row.sport || row.type || "other",
    distance: formatDistance(row.distance),
    duration: formatDuration(row.elapsed_seconds),
    avgHr: typeof row.avg_hr === "number" ? String(row.avg_hr) : DASH,
  };
}

const headClass = "whitespace-nowrap px-3 pb-2 text-xs font-medium text-muted-foreground first:pl-0 last:pr-0";
const cellClass = "whitespace-nowrap px-3 py-2.5 first:pl-0 last:pr-0";

export function RecentActivitiesTable({ days }: { days: DayRange }) {
  return (
    <DataCard<ActivityRow>
      title="Recent activities"
      command="list_activities"
      days={days}
      fetch={(range) => invoke("list_activities", { ...range, limit: ACTIVITY_LIMIT })}
    >
      {(rows) => (
        <div className="-mx-5 overflow-x-auto px-5">
          <table className="tabular w-full border-collapse text-[13px]">
            <thead>
              <tr className="border-b border-border text-left">
                <th scope="col" className={headClass}>Date</th>
                <th scope="col" className={headClass}>Sport</th>
                <th scope="col" className={`${headClass} text-right`}>Distance</th>
                <th scope="col" className={`${headClass} text-right`}>Duration</th>
                <th scope="col" className={`${headClass} text-right`}>Avg HR</th>
              </tr>
            </thead>
            <tbody>
              {rows.slice(0, ACTIVITY_LIMIT).map((row) => {
                const cells = activityCells(row);
                return (
                  <tr key={row.activity_id} className="border-b border-border/70 last:border-b-0">
                    <td className={cellClass}>{cells.date}</td>
                    <td className={cellClass}>
                      <Badge>{cells.sport}</Badge>
                    </td>
                    <td className={`${cellClass} text-right`}>{cells.distance}</td>
                    <td className={`${cellClass} text-right`}>{cells.duration}</td>
                    <td className={`${cellClass} text-right`}>{cells.avgHr}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
    </DataCard>
  );
}
