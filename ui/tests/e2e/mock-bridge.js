// A stand-in for the desktop shell, installed as an init script before the page loads.
//
// It speaks the bridge protocol exactly: the page posts '{"id":N,"cmd":NAME,"args":{...}}' to
// window.webkit.messageHandlers.kestova, and every request is answered once, later, through
// window.__KESTOVA__.answer(id, ok, value); events go through window.__KESTOVA__.emit(name, payload).
// Commands are answered from a fixture year of plausible data counted back from today. Tests steer
// it through window.__mock (set answers, hold requests, emit events) and read its request log and
// the protocol violations it saw.
//
// Scenario options come from window.__mockConfig, set by an earlier init script.
(() => {
  const config = Object.assign(
    {
      signedIn: true,
      withData: true,
      firstSyncCompleted: true,
      running: false,
      profile: { display_name: "Alex Moreau", full_name: "Alex Moreau" },
      claude: { kind: "NotConnected" },
      exeProblem: null,
      version: "0.2.1",
      update: null,
      holders: false,
      lastError: null,
      lastSuccessMinutesAgo: 135,
      answerDelayMs: 0,
      wholeYearForAnyRange: false,
      seed: 20240611,
    },
    window.__mockConfig || {},
  );

  const COMMANDS = new Set([
    "start_login", "auth_status", "refresh_token", "sign_out", "sync_now", "sync_status", "get_profile",
    "get_daily_summary", "get_sleep", "get_heart", "list_activities", "update_holders", "mcp_client_snippet",
    "ai_connection_status", "connect_claude_desktop", "disconnect_claude_desktop",
  ]);
  const FRAMEWORK = new Set([
    "fw:app.version", "fw:opener.open_url", "fw:window.start_dragging", "fw:window.toggle_maximize",
    "fw:process.restart", "fw:updater.check", "fw:updater.download", "fw:updater.install", "fw:resources.close",
  ]);

  // Fixture year.
  let seed = config.seed >>> 0;
  const random = () => {
    seed = (seed + 0x6d2b79f5) >>> 0;
    let t = seed;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const between = (low, high) => low + random() * (high - low);
  const whole = (low, high) => Math.round(between(low, high));
  const pad = (n) => String(n).padStart(2, "0");
  const dayText = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  const hms = (s) => (s === null ? null : `${pad(Math.floor(s / 3600))}:${pad(Math.floor((s % 3600) / 60))}:${pad(s % 60)}`);

  const today = new Date();
  today.setHours(12, 0, 0, 0);
  const daily = [];
  const sleep = [];
  const heart = [];
  const activities = [];
  const sports = [
    { sport: "running", type: "running", speed: [9.5, 12.5] },
    { sport: "cycling", type: "road_biking", speed: [22, 30] },
    { sport: "swimming", type: "lap_swimming", speed: [2.2, 3.2] },
    { sport: "walking", type: "walking", speed: [4.5, 6] },
    { sport: null, type: "strength_training", speed: null },
  ];
  for (let back = 364; back >= 0; back--) {
    const d = new Date(today);
    d.setDate(today.getDate() - back);
    const day = dayText(d);
    const weekend = d.getDay() === 0 || d.getDay() === 6;
    const steps = whole(weekend ? 6000 : 4200, weekend ? 17500 : 12500);
    const moderate = whole(0, 3600);
    daily.push({
      day, hr_min: whole(42, 50), hr_max: whole(120, 178), rhr: whole(48, 57), stress_avg: whole(18, 44),
      step_goal: 8000, steps, moderate_activity_time: hms(moderate), moderate_activity_seconds: moderate,
      vigorous_activity_time: null, vigorous_activity_seconds: null, intensity_time_goal: "02:30:00",
      intensity_time_goal_seconds: 9000, floors_up: whole(2, 22), floors_down: whole(2, 22), floors_goal: 10,
      distance: Math.round(steps * 0.78) / 1000, calories_goal: 2400, calories_total: whole(1950, 3300),
      calories_bmr: 1720, calories_active: whole(200, 1500), calories_consumed: null, spo2_avg: whole(94, 98),
      spo2_min: whole(86, 93), rr_waking_avg: between(12, 16), rr_max: 21, rr_min: 9, bb_charged: whole(40, 80),
      bb_max: whole(62, 100), bb_min: whole(5, 32), description: null,
    });
    const deep = whole(3600, 7200);
    const light = whole(10800, 16200);
    const rem = whole(4500, 7800);
    const awake = whole(300, 2700);
    const total = deep + light + rem;
    sleep.push({
      day, start: `${day}T22:${pad(whole(10, 59))}:00`, end: `${day}T06:${pad(whole(10, 59))}:00`,
      total_sleep: hms(total), total_sleep_seconds: total, deep_sleep: hms(deep), deep_sleep_seconds: deep,
      light_sleep: hms(light), light_sleep_seconds: light, rem_sleep: hms(rem), rem_sleep_seconds: rem,
      awake: hms(awake), awake_seconds: awake, avg_spo2: between(93, 97), avg_rr: between(12, 15),
      avg_stress: between(10, 25), score: whole(58, 93), qualifier: "GOOD",
    });
    heart.push({
      day, resting_heart_rate: whole(47, 57),
      hrv_last_night_avg: random() < 0.08 ? null : whole(38, 68), hrv_status: "BALANCED",
    });
    const count = random() < 0.55 ? 1 : random() < 0.25 ? 2 : 0;
    for (let i = 0; i < count; i++) {
      const kind = sports[Math.floor(random() * sports.length)];
      const seconds = whole(1500, 6400);
      const hour = i === 0 ? whole(6, 9) : whole(17, 20);
      const km = kind.speed ? Math.round((seconds / 3600) * between(kind.speed[0], kind.speed[1]) * 1000) / 1000 : null;
      activities.push({
        activity_id: String(14_000_000_000 + activities.length * 7919), name: `${kind.type.replace(/_/g, " ")}`,
        description: null, type: kind.type, laps: kind.speed ? whole(1, 12) : null, sport: kind.sport, sub_sport: null,
        training_load: between(20, 180), training_effect: between(1, 4.5), anaerobic_training_effect: between(0, 2.5),
        start_time: `${day} ${pad(hour)}:${pad(whole(0, 59))}:${pad(whole(0, 59))}`, stop_time: null,
        elapsed_time: hms(seconds), elapsed_seconds: seconds, moving_time: hms(seconds - 60),
        moving_seconds: seconds - 60, distance: km, calories: whole(150, 900), avg_hr: whole(112, 162),
        max_hr: whole(160, 186), avg_rr: null, max_rr: null, avg_cadence: null, max_cadence: null,
        avg_speed: null, max_speed: null, ascent: null, descent: null, max_temperature: null, min_temperature: null,
        start_lat: null, start_long: null, stop_lat: null, stop_long: null, hrz_1_time: null, hrz_2_time: null,
        hrz_3_time: null, hrz_4_time: null, hrz_5_time: null, hrz_seconds: [null, null, null, null, null],
      });
    }
  }
  daily.reverse();
  sleep.reverse();
  heart.reverse();
  activities.sort((a, b) => (a.start_time < b.start_time ? 1 : a.start_time > b.start_time ? -1 : 0));

  const data = config.withData
    ? { daily, sleep, heart, activities }
    : { daily: [], sleep: [], heart: [], activities: [] };

  const iso = (ms) => new Date(ms).toISOString().replace(/\.\d{3}Z$/, "Z");
  const nowMs = Date.now();
  const lastSuccessAt =
    config.withData && config.lastSuccessMinutesAgo !== null ? iso(nowMs - config.lastSuccessMinutesAgo * 60_000) : null;

  const state = {
    signedIn: config.signedIn,
    profile: config.profile,
    running: config.running,
    progress: null,
    firstSyncCompletedAt: config.firstSyncCompleted ? iso(nowMs - 40 * 86_400_000) : null,
    lastSuccessAt,
    lastAttemptAt: lastSuccessAt,
    lastError: config.lastError,
    claude: config.claude,
    exeProblem: config.exeProblem,
    version: config.version,
    update: config.update,
    holders: config.holders,
    nextRid: 1,
    openRids: new Set(),
    downloaded: new Set(),
    installedVersion: null,
    restarts: 0,
    opened: [],
  };

  const counts = () => ({
    dailySummary: data.daily.length, sleep: data.sleep.length, restingHr: data.heart.length,
    hrv: data.heart.filter((r) => r.hrv_last_night_avg !== null).length, activities: data.activities.length,
    activityLaps: data.activities.reduce((n, a) => n + (a.laps || 0), 0),
  });
  const syncStatus = () => ({
    running: state.running,
    progress: state.running ? state.progress : null,
    firstSyncCompletedAt: state.firstSyncCompletedAt,
    lastSuccessAt: state.lastSuccessAt,
    lastAttemptAt: state.lastAttemptAt,
    lastError: state.lastError,
    provisionalDays: data.daily.length ? 2 : 0,
    rowCounts: counts(),
    oldestDay: data.daily.length ? data.daily[data.daily.length - 1].day : null,
    newestDay: data.daily.length ? data.daily[0].day : null,
    dbPath: "/home/alex/.local/share/app.morvane.desktop/garmin.db",
  });
  const authStatus = () =>
    state.signedIn
      ? { signed_in: true, expires_at: iso(nowMs + 3_600_000), client_id: "GARMIN_CONNECT_MOBILE_ANDROID_DI_2025Q2" }
      : { signed_in: false, expires_at: null, client_id: null };

  const snippet = [
    "{",
    '  "mcpServers": {',
    '    "kestova": {',
    '      "command": "/opt/kestova/kestova",',
    '      "args": [',
    '        "--mcp-stdio"',
    "      ]",
    "    }",
    "  }",
    "}",
  ].join("\n");

  const DAY = /^\d{4}-\d{2}-\d{2}$/;
  const ok = (value) => ({ ok: true, value });
  const fail = (value) => ({ ok: false, value });
  const appError = (kind, message) => fail({ kind, message });
  const notSignedIn = () => appError("NotSignedIn", "Not signed in");

  function dayRange(cmd, args) {
    for (const key of ["start", "end"]) {
      if (!(key in args)) return fail(`invalid args \`${key}\` for command \`${cmd}\`: command ${cmd} missing required key ${key}`);
      if (typeof args[key] !== "string") return fail(`invalid args \`${key}\` for command \`${cmd}\`: invalid type`);
      if (!DAY.test(args[key])) return appError("InvalidInput", `Invalid input: \`${args[key]}\` is not a YYYY-MM-DD date`);
    }
    if (args.start > args.end) return appError("InvalidInput", `Invalid input: start ${args.start} is after end ${args.end}`);
    return null;
  }
  // The benchmark's second case answers every range with the whole year, to draw 365 points.
  const inRange = (rows, args, pick) =>
    config.wholeYearForAnyRange ? rows : rows.filter((r) => pick(r) >= args.start && pick(r) <= args.end);

  const handlers = {
    start_login: () => ok(null),
    auth_status: () => ok(authStatus()),
    refresh_token: () => (state.signedIn ? ok(authStatus()) : notSignedIn()),
    get_profile: () => (state.signedIn ? ok(state.profile) : notSignedIn()),
    sign_out: (args) => {
      if (typeof args.deleteData !== "boolean") {
        return fail("invalid args `deleteData` for command `sign_out`: command sign_out missing required key deleteData");
      }
      if (state.running) {
        state.running = false;
        state.progress = null;
        emit("sync://finished", { ok: false, error: { kind: "Cancelled", message: "Cancelled" } });
      }
      state.signedIn = false;
      if (args.deleteData) {
        data.daily = [];
        data.sleep = [];
        data.heart = [];
        data.activities = [];
        state.firstSyncCompletedAt = state.lastSuccessAt = state.lastAttemptAt = state.lastError = null;
      }
      emit("auth://signed-out", null);
      return ok({ dataDeleted: args.deleteData, message: null });
    },
    sync_now: () => {
      if (!state.signedIn) return notSignedIn();
      if (!state.running) {
        state.running = true;
        state.progress = null;
        emit("sync://started", null);
      }
      return ok(syncStatus());
    },
    sync_status: () => ok(syncStatus()),
    get_daily_summary: (args) => dayRange("get_daily_summary", args) || ok(inRange(data.daily, args, (r) => r.day)),
    get_sleep: (args) => dayRange("get_sleep", args) || ok(inRange(data.sleep, args, (r) => r.day)),
    get_heart: (args) => dayRange("get_heart", args) || ok(inRange(data.heart, args, (r) => r.day)),
    list_activities: (args) => {
      const bad = dayRange("list_activities", args);
      if (bad) return bad;
      const limit = args.limit === undefined || args.limit === null ? 20 : Math.min(args.limit, 100);
      return ok(inRange(data.activities, args, (r) => (r.start_time || "").slice(0, 10)).slice(0, limit));
    },
    update_holders: () => ok(state.holders),
    mcp_client_snippet: () => ok(snippet),
    ai_connection_status: () =>
      ok({
        claude: state.claude, entryName: "kestova", command: "/opt/kestova/kestova", exeProblem: state.exeProblem,
        hasData: data.daily.length > 0, snippet,
      }),
    connect_claude_desktop: () => {
      const backup = state.claude.kind === "NotConnected" ? null : "/home/alex/.config/Claude/claude_desktop_config.json.bak-20260103-101500";
      state.claude = { kind: "Connected" };
      return ok({ backupPath: backup });
    },
    disconnect_claude_desktop: () => {
      state.claude = { kind: "NotConnected" };
      return ok({ backupPath: "/home/alex/.config/Claude/claude_desktop_config.json.bak-20260103-101600" });
    },
    "fw:app.version": () => ok(state.version),
    "fw:opener.open_url": (args) => {
      if (!/^(https?|mailto|tel):/.test(String(args.url))) return fail(`url not allowed: ${String(args.url).split(":")[0]}`);
      state.opened.push(args.url);
      return ok(null);
    },
    "fw:window.start_dragging": () => ok(null),
    "fw:window.toggle_maximize": () => ok(null),
    "fw:process.restart": () => {
      state.restarts++;
      return null; // The process execs itself: never answered.
    },
    "fw:updater.check": () => {
      if (!state.update) return ok(null);
      const rid = state.nextRid++;
      state.openRids.add(rid);
      return ok({ rid, version: state.update.version, currentVersion: state.version, date: null, body: null, rawJson: {} });
    },
    "fw:updater.download": (args) => {
      if (!state.openRids.has(args.rid)) return fail(`unknown resource ${args.rid}`);
      state.downloaded.add(args.rid);
      return ok(null);
    },
    "fw:updater.install": (args) => {
      if (!state.downloaded.has(args.rid)) return fail("nothing downloaded");
      state.installedVersion = state.update && state.update.version;
      return ok(null);
    },
    "fw:resources.close": (args) => {
      state.openRids.delete(args.rid);
      state.downloaded.delete(args.rid);
      return ok(null);
    },
  };

  const calls = [];
  const violations = [];
  const seenIds = new Set();
  const overrides = new Map(); // cmd -> { result, times }
  const held = new Map(); // cmd -> array of answer functions waiting for release

  function emit(name, payload) {
    const bridge = window.__KESTOVA__;
    if (!bridge || typeof bridge.emit !== "function") {
      violations.push(`event ${name} sent before the page defined __KESTOVA__.emit`);
      return;
    }
    bridge.emit(name, payload === undefined ? null : payload);
  }

  function answerFor(cmd, args) {
    const override = overrides.get(cmd);
    if (override) {
      if (override.times !== Infinity && --override.times <= 0) overrides.delete(cmd);
      if (override.result === "never") return null;
      return override.result;
    }
    if (COMMANDS.has(cmd)) return handlers[cmd](args);
    if (cmd.startsWith("fw:")) {
      if (!FRAMEWORK.has(cmd)) return fail(`operation ${cmd.slice(3)} is not allowed`);
      return handlers[cmd](args);
    }
    return fail(`Command ${cmd} not found`);
  }

  function postMessage(text) {
    if (typeof text !== "string") {
      violations.push(`postMessage with a ${typeof text} instead of text`);
      return;
    }
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      violations.push(`postMessage text is not JSON: ${text}`);
      return;
    }
    const { id, cmd, args } = message;
    if (!Number.isInteger(id) || id <= 0) violations.push(`request id ${JSON.stringify(id)} is not a positive integer`);
    if (seenIds.has(id)) violations.push(`request id ${id} used twice`);
    seenIds.add(id);
    if (typeof cmd !== "string") violations.push(`request ${id} has no command name`);
    if (typeof args !== "object" || args === null || Array.isArray(args)) violations.push(`request ${id} (${cmd}) args are not an object`);
    const keysSeen = Object.keys(message).sort().join(",");
    if (keysSeen !== "args,cmd,id") violations.push(`request ${id} has keys ${keysSeen}`);
    if (!window.__KESTOVA__ || typeof window.__KESTOVA__.answer !== "function") {
      violations.push(`request ${id} (${cmd}) sent before the page defined __KESTOVA__.answer`);
    }
    const call = { id, cmd, args, at: performance.now(), answeredAt: null };
    calls.push(call);
    const reply = () => {
      const result = answerFor(cmd, args || {});
      if (!result) return;
      call.answeredAt = performance.now();
      window.__KESTOVA__.answer(id, result.ok, result.value);
    };
    const queue = held.get(cmd);
    if (queue) queue.push(reply);
    else setTimeout(reply, config.answerDelayMs);
  }

  Object.defineProperty(window, "webkit", {
    value: Object.freeze({ messageHandlers: Object.freeze({ kestova: Object.freeze({ postMessage }) }) }),
    configurable: false,
    writable: false,
  });

  window.__mock = {
    config,
    state,
    data,
    calls,
    violations,
    emit,
    syncStatus,
    /** Answers cmd with a result ({ok, value}) or "never", for the next `times` requests. */
    set(cmd, result, times = Infinity) {
      overrides.set(cmd, { result, times });
    },
    reject(cmd, value, times = Infinity) {
      overrides.set(cmd, { result: fail(value), times });
    },
    clear(cmd) {
      overrides.delete(cmd);
    },
    /** Keeps the answers of cmd back until release(cmd). */
    hold(cmd) {
      if (!held.has(cmd)) held.set(cmd, []);
    },
    release(cmd) {
      const queue = held.get(cmd) || [];
      held.delete(cmd);
      for (const reply of queue) reply();
      return queue.length;
    },
    count(cmd) {
      return calls.filter((c) => c.cmd === cmd).length;
    },
    /** The user finished signing in on Garmin's page. */
    completeLogin() {
      state.signedIn = true;
      emit("login://done", { client_id: "GARMIN_CONNECT_MOBILE_ANDROID_DI_2025Q2", expires_at: iso(Date.now() + 3_600_000) });
    },
    progress(payload) {
      state.running = true;
      state.progress = { phase: payload.phase, done: payload.done, total: payload.total ?? null };
      emit("sync://progress", payload);
    },
    finish(payload) {
      state.running = false;
      state.progress = null;
      if (payload.ok) {
        state.lastSuccessAt = state.lastAttemptAt = iso(Date.now());
        if (!state.firstSyncCompletedAt) state.firstSyncCompletedAt = state.lastSuccessAt;
        state.lastError = null;
      } else if (payload.error) {
        state.lastError = { ...payload.error, at: iso(Date.now()) };
      }
      emit("sync://finished", payload);
    },
    /** Fills the store as a first sync would. */
    fillData() {
      data.daily = daily;
      data.sleep = sleep;
      data.heart = heart;
      data.activities = activities;
    },
  };
})();
