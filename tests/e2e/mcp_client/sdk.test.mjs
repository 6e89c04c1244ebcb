// The official MCP TypeScript SDK client against `kestova --mcp-stdio`.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { McpError } from '@modelcontextprotocol/sdk/types.js';

import { dataHome, kestova, serverEnv } from './common.mjs';

async function connect(home) {
  const transport = new StdioClientTransport({
    command: kestova,
    args: ['--mcp-stdio'],
    env: serverEnv(home),
    stderr: 'pipe',
  });
  const stderr = [];
  transport.stderr.on('data', (chunk) => stderr.push(chunk));
  const client = new Client({ name: 'kestova-e2e', version: '1.0.0' });
  await client.connect(transport);
  return { client, transport, stderr };
}

function json(result) {
  assert.equal(result.isError, false);
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, 'text');
  return JSON.parse(result.content[0].text);
}

async function rejects(promise, code, text) {
  await assert.rejects(promise, (error) => {
    assert.ok(error instanceof McpError, String(error));
    assert.equal(error.code, code);
    assert.equal(error.message, `MCP error ${code}: ${text}`);
    return true;
  });
}

describe('a synced garmin.db', () => {
  let session;
  const fixture = dataHome('full');

  before(async () => {
    session = await connect(fixture.home);
  });
  after(async () => {
    await session?.client.close();
  });

  test('opens with the server description', () => {
    assert.deepEqual(session.client.getServerVersion(), { name: 'Zuvaza VOV', version: '0.2.1' });
    assert.deepEqual(session.client.getServerCapabilities(), { resources: {}, tools: {} });
    assert.equal(session.client.getInstructions(), undefined);
  });

  test('answers ping', async () => {
    assert.deepEqual(await session.client.ping(), {});
  });

  test('lists the eight tools by name', async () => {
    const { tools } = await session.client.listTools();
    assert.deepEqual(tools.map((t) => t.name), [
      'get_activity', 'get_daily_summary', 'get_data_overview', 'get_hrv',
      'get_resting_hr', 'get_sleep', 'get_sync_status', 'list_activities',
    ]);
    for (const tool of tools) assert.deepEqual(Object.keys(tool), ['name', 'description', 'inputSchema']);
    const byName = Object.fromEntries(tools.map((t) => [t.name, t]));
    assert.deepEqual(byName.get_activity.inputSchema.required, ['activity_id']);
    assert.equal(byName.list_activities.inputSchema.properties.limit.default, 20);
    assert.deepEqual(byName.get_sleep.inputSchema, byName.get_hrv.inputSchema);
  });

  test('day-range tools answer rows newest first', async () => {
    const summary = json(await session.client.callTool({ name: 'get_daily_summary', arguments: {} }));
    assert.deepEqual(summary.map((r) => r.day), ['2024-03-03', '2024-03-02', '2024-03-01']);
    assert.equal(Object.keys(summary[0]).length, 31);
    assert.equal(summary[2].moderate_activity_seconds, 2700);
    assert.equal(summary[2].steps, 8123);

    const sleep = json(await session.client.callTool({ name: 'get_sleep', arguments: { date: '2024-03-02' } }));
    assert.equal(sleep.length, 1);
    assert.equal(sleep[0].total_sleep_seconds, 27120);

    const rest = await session.client.callTool({ name: 'get_resting_hr', arguments: { start_date: '2024-03-02' } });
    // A whole-valued real keeps its decimal point on the wire.
    assert.equal(rest.content[0].text, '[{"day":"2024-03-02","resting_heart_rate":51.0}]');

    const hrv = json(await session.client.callTool({ name: 'get_hrv', arguments: { end_date: '2024-03-01' } }));
    assert.deepEqual(hrv, []);
  });

  test('activity tools answer summaries and one activity with its laps', async () => {
    const list = json(await session.client.callTool({ name: 'list_activities', arguments: { sport: 'running' } }));
    assert.deepEqual(list.map((a) => a.activity_id), ['1003', '1001']);
    assert.deepEqual(Object.keys(list[0]), [
      'activity_id', 'name', 'sport', 'sub_sport', 'start_time', 'stop_time',
      'elapsed_time', 'distance', 'calories', 'avg_hr', 'max_hr', 'avg_speed',
    ]);

    const one = json(await session.client.callTool({ name: 'get_activity', arguments: { activity_id: '1001' } }));
    assert.equal(Object.keys(one)[4], 'laps');
    assert.deepEqual(one.laps.map((l) => [l.lap, l.elapsed_seconds]), [[0, 930], [1, 940]]);
    assert.equal(one.max_speed, null);
    assert.deepEqual(one.hrz_seconds, [300, 1210, null, null, null]);

    const bare = json(await session.client.callTool({ name: 'get_activity', arguments: { activity_id: '1001', include_laps: false } }));
    assert.equal(bare.laps, 2);
  });

  test('sync status and data overview', async () => {
    const status = json(await session.client.callTool({ name: 'get_sync_status', arguments: {} }));
    assert.equal(status.last_success_at, '2024-03-03T20:01:00Z');
    assert.equal(status.last_error, null);
    assert.deepEqual(status.latest_data, { sleep: '2024-03-02', resting_hr: '2024-03-02', hrv: '2024-03-02', daily_summary: '2024-03-03' });
    assert.deepEqual(status.provisional_days, ['2024-03-03']);

    const overview = json(await session.client.callTool({ name: 'get_data_overview' }));
    const database = overview.databases[0];
    assert.equal(database.name, 'garmin.db');
    assert.equal(database.path, fixture.db);
    assert.deepEqual(database.tables.find((t) => t.name === 'activities'), { name: 'activities', row_count: 3 });
    assert.deepEqual(database.date_ranges['daily_summary.day'], { min: '2024-03-01', max: '2024-03-03' });
  });

  test('resources: the status and the schema', async () => {
    const { resources } = await session.client.listResources();
    assert.deepEqual(resources.map((r) => r.uri), ['garmin://status']);
    const { resourceTemplates } = await session.client.listResourceTemplates();
    assert.deepEqual(resourceTemplates.map((r) => r.uriTemplate), ['garmin://schema/{database}']);

    const status = await session.client.readResource({ uri: 'garmin://status' });
    assert.equal(status.contents[0].mimeType, 'application/json');
    const document = JSON.parse(status.contents[0].text);
    assert.deepEqual(Object.keys(document), ['sync_status', 'paths', 'databases']);
    assert.equal(document.paths.db_path, fixture.db);

    const schema = await session.client.readResource({ uri: 'garmin://schema/garmin.db' });
    const tables = JSON.parse(schema.contents[0].text).tables;
    assert.equal(tables.length, 8);
    assert.match(tables.find((t) => t.name === 'sleep').create_sql, /^CREATE TABLE sleep \(\n {2}day TEXT PRIMARY KEY/);
  });

  test('errors reach the client as MCP errors', async () => {
    await rejects(session.client.callTool({ name: 'get_weather', arguments: {} }), -32602, 'tool not found');
    await rejects(session.client.callTool({ name: 'list_activities', arguments: { limit: 0 } }), -32602, 'limit must be at least 1');
    await rejects(session.client.callTool({ name: 'get_activity', arguments: {} }), -32602,
      'failed to deserialize parameters: missing field `activity_id`');
    await rejects(session.client.callTool({ name: 'get_activity', arguments: { activity_id: 'nope' } }), -32602,
      'Activity not found: nope');
    await rejects(session.client.callTool({ name: 'get_sleep', arguments: { start_date: '2024-1-5' } }), -32602,
      'start_date `2024-1-5` is not a YYYY-MM-DD date');
    await rejects(session.client.readResource({ uri: 'garmin://schema/other.db' }), -32602,
      'Invalid database name: other.db (only garmin.db exists)');
    await rejects(session.client.readResource({ uri: 'garmin://nothing' }), -32002, 'Unknown resource: garmin://nothing');
    await rejects(session.client.listPrompts().then(() => session.client.getPrompt({ name: 'x' })), -32601, 'prompts/get');
  });
});

test('without garmin.db tools answer the no-data result and resources an error', async () => {
  const { home } = dataHome();
  const { client } = await connect(home);
  try {
    const result = await client.callTool({ name: 'get_daily_summary', arguments: {} });
    assert.deepEqual(result, {
      content: [{ type: 'text', text: 'No Garmin data yet: open the app and sync first' }],
      isError: true,
    });
    await rejects(client.readResource({ uri: 'garmin://status' }), -32603, 'No Garmin data yet: open the app and sync first');
  } finally {
    await client.close();
  }
});

test('the server exits 0 and writes nothing to standard error when the client closes', async () => {
  const { home } = dataHome('full');
  const { client, transport, stderr } = await connect(home);
  await client.callTool({ name: 'get_sync_status', arguments: {} });
  const child = transport._process;
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  await client.close();
  assert.deepEqual(await exited, { code: 0, signal: null });
  assert.equal(Buffer.concat(stderr).toString(), '');
});
