// The date range, the data card frame and the three cards with their figures and charts.
import { memo, useLayoutEffect, useMemo, useState, type ReactElement, type ReactNode } from "react";
import { useQuery } from "@tanstack/react-query";
import { subDays } from "date-fns";
import { DayPicker } from "react-day-picker";
import "react-day-picker/style.css";
import { Bar, BarChart, CartesianGrid, Line, LineChart, Tooltip, XAxis, YAxis } from "recharts";
import { CalendarDays, CalendarX2 } from "lucide-react";
import { invoke } from "./ipc";
import type { DailySummaryRow, DayRange as Days, HeartRow, SleepRow } from "./ipc";
import { errorText } from "./errors";
import { DASH, formatCount, formatPickerDay, toDay, toHours } from "./format";
import type { DataCommand } from "./queries";
import {
  Alert,
  Button,
  Card,
  CardContent,
  CardDescription,
  CardHeader,
  CardTitle,
  Muted,
  Popover,
  PopoverContent,
  PopoverTrigger,
  Skeleton,
  cn,
} from "./components/ui";

export type { Days };

/** Two moments in local time; `to` is never before `from`. */
export interface DateRange {
  from: Date;
  to: Date;
}

/** The picker's own selection while a pick is under way: a start alone, or both ends. */
export interface PendingRange {
  from?: Date;
  to?: Date;
}

/** Today and the six days before it. */
export function initialRange(now: Date): DateRange {
  return { from: subDays(now, 6), to: now };
}

/** The day texts the commands take: each end's local calendar day. */
export function rangeDays(range: DateRange): Days {
  return { start: toDay(range.from), end: toDay(range.to) };
}

/**
 * A click on a day: the second click of a pick completes the range (ends put in order) and hands
 * it out; any other click starts a new pick with that day alone and hands out nothing.
 */
export function pickDay(pending: PendingRange, day: Date): { pending: PendingRange; range: DateRange | null } {
  if (pending.from && !pending.to) {
    const range =
      day.getTime() < pending.from.getTime() ? { from: day, to: pending.from } : { from: pending.from, to: day };
    return { pending: range, range };
  }
  return { pending: { from: day }, range: null };
}

export function DateRangePicker({ range, onChange }: { range: DateRange; onChange: (range: DateRange) => void }) {
  // Kept while the picker is shown, across openings of the popover.
  const [pending, setPending] = useState<PendingRange>(() => ({ from: range.from, to: range.to }));
  return (
    <Popover>
      <PopoverTrigger asChild>
        <Button variant="outline" size="sm" aria-label="Date range" className="tabular">
          <CalendarDays aria-hidden="true" className="text-muted-foreground" />
          {formatPickerDay(range.from)} – {formatPickerDay(range.to)}
        </Button>
      </PopoverTrigger>
      <PopoverContent align="start" className="p-3">
        <DayPicker
          className="kestova-calendar"
          mode="range"
          selected={{ from: pending.from, to: pending.to }}
          onSelect={() => {}}
          onDayClick={(day) => {
            const next = pickDay(pending, day);
            setPending(next.pending);
            if (next.range) onChange(next.range);
          }}
          defaultMonth={range.from}
          showOutsideDays
          weekStartsOn={0}
        />
      </PopoverContent>
    </Popover>
  );
}

export interface DataCardProps<Row> {
  title: string;
  description?: string;
  command: DataCommand;
  days: Days;
  fetch: (days: Days) => Promise<Row[]>;
  children: (rows: Row[]) => ReactNode;
  className?: string;
}

/** One list of rows for the range, with its placeholder, error and empty states. */
export function DataCard<Row>({ title, description, command, days, fetch, children, className }: DataCardProps<Row>) {
  const query = useQuery({ queryKey: [command, days.start, days.end], queryFn: () => fetch(days) });
  let body: ReactNode;
  if (query.data) {
    body =
      query.data.length === 0 ? (
        <div className="flex h-32 flex-col items-center justify-center gap-2 rounded-lg border border-dashed border-border">
          <CalendarX2 className="size-5 text-muted-foreground/70" strokeWidth={1.75} aria-hidden="true" />
          <Muted>No data for this range</Muted>
        </div>
      ) : (
        children(query.data)
      );
  } else if (query.isError) {
    body = (
      <Alert>
        Could not load {title.toLowerCase()}: {errorText(query.error)}
      </Alert>
    );
  } else {
    body = <Skeleton className="h-32 w-full" />;
  }
  return (
    <Card className={cn("flex flex-col", className)} data-card={command} aria-busy={query.isFetching}>
      <CardHeader>
        <CardTitle>{title}</CardTitle>
        {description && <CardDescription>{description}</CardDescription>}
      </CardHeader>
      <CardContent className="flex flex-1 flex-col">{body}</CardContent>
    </Card>
  );
}

export function StatTile({ label, value }: { label: string; value: string }) {
  return (
    <div className="min-w-0" data-tile={label}>
      <div className="truncate text-xs font-medium text-muted-foreground">{label}</div>
      <div className="tabular mt-0.5 truncate font-heading text-[22px] font-semibold leading-8 tracking-tight" data-value>
        {value}
      </div>
    </div>
  );
}

interface Series {
  label: string;
  color: string;
}

export const chartSeries = {
  steps: { label: "Steps", color: "var(--chart-steps)" },
  rhr: { label: "Resting HR", color: "var(--chart-rhr)" },
  hrv: { label: "HRV", color: "var(--chart-hrv)" },
  deep: { label: "Deep (h)", color: "var(--chart-deep)" },
  light: { label: "Light (h)", color: "var(--chart-light)" },
  rem: { label: "REM (h)", color: "var(--chart-rem)" },
  awake: { label: "Awake (h)", color: "var(--chart-awake)" },
} satisfies Record<string, Series>;

type SeriesKey = keyof typeof chartSeries;

/** The chart's day label: MM-DD. */
export function dayLabel(day: string): string {
  return day.slice(5);
}

interface TooltipEntry {
  dataKey?: unknown;
  value?: unknown;
}

function ChartTooltip({
  active,
  label,
  payload,
  keysShown,
}: {
  active?: boolean;
  label?: unknown;
  payload?: readonly TooltipEntry[];
  keysShown: SeriesKey[];
}) {
  if (!active || !payload || payload.length === 0) return null;
  const values = new Map(payload.map((entry) => [String(entry.dataKey), entry.value]));
  return (
    <div className="min-w-36 rounded-lg border border-border bg-popover px-3 py-2 text-xs shadow-lg">
      <div className="tabular mb-1.5 font-medium">{String(label ?? "")}</div>
      <div className="flex flex-col gap-1">
        {keysShown.map((key) => {
          const value = values.get(key);
          return (
            <div key={key} className="flex items-center gap-2">
              <span className="size-2.5 shrink-0 rounded-[3px]" style={{ background: chartSeries[key].color }} />
              <span className="text-muted-foreground">{chartSeries[key].label}</span>
              <span className="tabular ml-auto pl-3 font-medium">
                {typeof value === "number" ? value.toLocaleString() : DASH}
              </span>
            </div>
          );
        })}
      </div>
    </div>
  );
}

const chartMargin = { top: 4, right: 10, bottom: 0, left: 10 };
const axisTick = { fontSize: 11, fill: "var(--axis)" };
const CHART_HEIGHT = 128;

/** The width of an element, read before the first paint and followed on resize. */
function useWidth(): [(element: HTMLDivElement | null) => void, number] {
  const [element, setElement] = useState<HTMLDivElement | null>(null);
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    if (!element) return;
    setWidth(element.clientWidth);
    if (typeof ResizeObserver !== "function") return;
    const observer = new ResizeObserver(() => setWidth(element.clientWidth));
    observer.observe(element);
    return () => observer.disconnect();
  }, [element]);
  return [setElement, width];
}

/**
 * 8 rem high across the card. The chart is drawn once at the measured width rather than at a
 * guessed size first, which halves the work of the first paint.
 */
function ChartFrame({
  children,
  label,
  legend,
}: {
  children: (width: number) => ReactElement;
  label: string;
  legend: SeriesKey[];
}) {
  const [ref, width] = useWidth();
  return (
    <div className="mt-auto flex flex-col gap-2 pt-1">
      <div ref={ref} className="h-32 w-full overflow-hidden" role="img" aria-label={label} data-chart>
        {width > 0 && children(width)}
      </div>
      <ul className="flex flex-wrap gap-x-3 gap-y-1 text-[11px] text-muted-foreground" aria-hidden="true">
        {legend.map((key) => (
          <li key={key} className="flex items-center gap-1.5">
            <span className="size-2 rounded-[2px]" style={{ background: chartSeries[key].color }} />
            {chartSeries[key].label}
          </li>
        ))}
      </ul>
    </div>
  );
}

const noVerticalLines = () => [];

/**
 * About seven day labels whatever the range. A fixed interval also spares the chart measuring
 * every label in the DOM, which for a year of days costs a layout per label.
 */
export function labelInterval(points: number): number {
  return Math.max(0, Math.ceil(points / 7) - 1);
}

// Grid and axis as plain elements: recharts reads its children's own props.
const noPadding = { left: 0, right: 0 };
// Lines put their first and last points on the chart's edges; this keeps the end labels whole.
const linePadding = { left: 16, right: 16 };

function chartFrameElements(points: number, tooltipKeys: SeriesKey[], cursor: object, padding = noPadding) {
  return [
    // Horizontal lines only; the vertical generator would measure every day label for lines not drawn.
    <CartesianGrid key="grid" vertical={false} verticalCoordinatesGenerator={noVerticalLines} />,
    <XAxis
      key="x"
      dataKey="label"
      tickLine={false}
      axisLine={false}
      tick={axisTick}
      tickMargin={6}
      interval={labelInterval(points)}
      padding={padding}
    />,
    <Tooltip key="tooltip" cursor={cursor} content={<ChartTooltip keysShown={tooltipKeys} />} isAnimationActive={false} />,
  ];
}

const barCursor = { fill: "var(--muted)" };
const lineCursor = { stroke: "var(--border)" };

const StepsChart = memo(function StepsChart({ rows, width }: { rows: DailySummaryRow[]; width: number }) {
  const data = useMemo(() => [...rows].reverse().map((r) => ({ label: dayLabel(r.day), steps: r.steps ?? 0 })), [rows]);
  return (
    <BarChart width={width} height={CHART_HEIGHT} data={data} margin={chartMargin} accessibilityLayer={false}>
      {chartFrameElements(data.length, ["steps"], barCursor)}
      <Bar
        dataKey="steps"
        name={chartSeries.steps.label}
        fill={chartSeries.steps.color}
        radius={[3, 3, 0, 0]}
        maxBarSize={28}
        isAnimationActive={false}
      />
    </BarChart>
  );
});

const sleepStages = ["deep", "light", "rem", "awake"] as const;

export function sleepChartData(rows: SleepRow[]) {
  return [...rows].reverse().map((r) => ({
    label: dayLabel(r.day),
    deep: toHours(r.deep_sleep_seconds),
    light: toHours(r.light_sleep_seconds),
    rem: toHours(r.rem_sleep_seconds),
    awake: toHours(r.awake_seconds),
  }));
}

const SleepChart = memo(function SleepChart({ rows, width }: { rows: SleepRow[]; width: number }) {
  const data = useMemo(() => sleepChartData(rows), [rows]);
  return (
    <BarChart width={width} height={CHART_HEIGHT} data={data} margin={chartMargin} accessibilityLayer={false}>
      {chartFrameElements(data.length, [...sleepStages], barCursor)}
      {sleepStages.map((stage) => (
        <Bar
          key={stage}
          dataKey={stage}
          stackId="sleep"
          name={chartSeries[stage].label}
          fill={chartSeries[stage].color}
          radius={stage === "awake" ? [3, 3, 0, 0] : 0}
          maxBarSize={28}
          isAnimationActive={false}
        />
      ))}
    </BarChart>
  );
});

const heartDomain = ["dataMin - 5", "dataMax + 5"] as const;

const HeartChart = memo(function HeartChart({ rows, width }: { rows: HeartRow[]; width: number }) {
  const data = useMemo(
    () => [...rows].reverse().map((r) => ({ label: dayLabel(r.day), rhr: r.resting_heart_rate, hrv: r.hrv_last_night_avg })),
    [rows],
  );
  return (
    <LineChart width={width} height={CHART_HEIGHT} data={data} margin={chartMargin} accessibilityLayer={false}>
      {chartFrameElements(data.length, ["rhr", "hrv"], lineCursor, linePadding)}
      {/* One shared vertical scale, not drawn. */}
      <YAxis hide domain={[...heartDomain]} />
      {(["rhr", "hrv"] as const).map((key) => (
        <Line
          key={key}
          dataKey={key}
          name={chartSeries[key].label}
          stroke={chartSeries[key].color}
          strokeWidth={2}
          type="linear"
          dot={false}
          activeDot={{ r: 3 }}
          connectNulls
          isAnimationActive={false}
        />
      ))}
    </LineChart>
  );
});

function sum(values: Array<number | null | undefined>): number | null {
  const present = values.filter((v): v is number => typeof v === "number" && Number.isFinite(v));
  return present.length ? present.reduce((a, b) => a + b, 0) : null;
}

function mean(values: Array<number | null | undefined>): number | null {
  const present = values.filter((v): v is number => typeof v === "number" && Number.isFinite(v));
  return present.length ? present.reduce((a, b) => a + b, 0) / present.length : null;
}

function extreme(values: Array<number | null | undefined>, pick: (a: number, b: number) => number): number | null {
  const present = values.filter((v): v is number => typeof v === "number" && Number.isFinite(v));
  return present.length ? present.reduce((a, b) => pick(a, b)) : null;
}

const countOrDash = (value: number | null) => (value === null ? DASH : formatCount(value));

/** The four tiles of the daily summary card. */
export function dailyTiles(rows: DailySummaryRow[]) {
  const high = extreme(rows.map((r) => r.bb_max), Math.max);
  const low = extreme(rows.map((r) => r.bb_min), Math.min);
  return {
    steps: countOrDash(sum(rows.map((r) => r.steps))),
    calories: countOrDash(sum(rows.map((r) => r.calories_total))),
    bodyBattery: high !== null && low !== null ? `${high} / ${low}` : DASH,
    stress: countOrDash(mean(rows.map((r) => r.stress_avg))),
  };
}

export function DailySummaryCard({ days }: { days: Days }) {
  return (
    <DataCard<DailySummaryRow>
      title="Daily summary"
      description="Steps, calories, body battery, stress"
      command="get_daily_summary"
      days={days}
      fetch={(range) => invoke("get_daily_summary", range)}
    >
      {(rows) => {
        const tiles = dailyTiles(rows);
        return (
          <div className="flex flex-1 flex-col gap-4">
            <div className="grid grid-cols-2 gap-x-4 gap-y-3">
              <StatTile label="Steps" value={tiles.steps} />
              <StatTile label="Calories" value={tiles.calories} />
              <StatTile label="Body battery" value={tiles.bodyBattery} />
              <StatTile label="Stress avg" value={tiles.stress} />
            </div>
            <ChartFrame label="Steps per day" legend={["steps"]}>
              {(width) => <StepsChart rows={rows} width={width} />}
            </ChartFrame>
          </div>
        );
      }}
    </DataCard>
  );
}

export function SleepCard({ days }: { days: Days }) {
  return (
    <DataCard<SleepRow>
      title="Sleep"
      description="Stages and sleep score per night"
      command="get_sleep"
      days={days}
      fetch={(range) => invoke("get_sleep", range)}
    >
      {(rows) => (
        <div className="flex flex-1 flex-col gap-4">
          <div className="grid grid-cols-2 gap-x-4 gap-y-3">
            <StatTile label="Avg sleep score" value={countOrDash(mean(rows.map((r) => r.score)))} />
          </div>
          <ChartFrame label="Sleep stages per night" legend={[...sleepStages]}>
            {(width) => <SleepChart rows={rows} width={width} />}
          </ChartFrame>
        </div>
      )}
    </DataCard>
  );
}

function firstPresent<T>(values: Array<T | null | undefined>): T | null {
  for (const value of values) if (value !== null && value !== undefined) return value;
  return null;
}

export function heartTiles(rows: HeartRow[]) {
  const rhr = firstPresent(rows.map((r) => r.resting_heart_rate));
  const hrv = firstPresent(rows.map((r) => r.hrv_last_night_avg));
  return {
    rhr: rhr === null ? DASH : `${formatCount(rhr)} bpm`,
    hrv: hrv === null ? DASH : `${formatCount(hrv)} ms`,
  };
}

export function HeartCard({ days }: { days: Days }) {
  return (
    <DataCard<HeartRow>
      title="Heart"
      description="Resting heart rate and overnight HRV"
      command="get_heart"
      days={days}
      fetch={(range) => invoke("get_heart", range)}
    >
      {(rows) => {
        const tiles = heartTiles(rows);
        return (
          <div className="flex flex-1 flex-col gap-4">
            <div className="grid grid-cols-2 gap-x-4 gap-y-3">
              <StatTile label="Resting HR (latest)" value={tiles.rhr} />
              <StatTile label="HRV (latest)" value={tiles.hrv} />
            </div>
            <ChartFrame label="Resting heart rate and HRV per day" legend={["rhr", "hrv"]}>
              {(width) => <HeartChart rows={rows} width={width} />}
            </ChartFrame>
          </div>
        );
      }}
    </DataCard>
  );
}
