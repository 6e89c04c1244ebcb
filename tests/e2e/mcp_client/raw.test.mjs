// Plain child processes for what the SDK client never sends: lines out of order, broken lines,
// huge lines and unusable database files.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync, spawn } from 'node:child_process';

import { answers, dataHome, fixtureWriter, initialize, kestova, message, runKestova, serverEnv } from './common.mjs';

const noData = 'No Garmin data yet: open the app and sync first';

test('standard input that ends before initialize fails the start', async () => {
  const { home } = dataHome();
  const run = await runKestova(['--mcp-stdio'], '', serverEnv(home));
  assert.equal(run.status, 1);
  assert.equal(run.stdout, '');
  assert.equal(run.stderr, 'zuvaza VOV: failed to start: connection closed: initialize request\n');
});

test('ping before initialize is answered, then the session opens', async () => {
  const { home } = dataHome();
  const run = await runKestova(['--mcp-stdio', 'ignored', 'arguments'],
    message('p', 'ping') + initialize + message(1, 'ping'), serverEnv(home));
  assert.equal(run.status, 0);
  assert.equal(run.stderr, '');
  assert.equal(run.stdout.split('\n')[0], '{"jsonrpc":"2.0","id":"p","result":{}}');
  const [, opened, pong] = answers(run.stdout);
  assert.equal(opened.result.serverInfo.name, 'Zuvaza VOV');
  assert.deepEqual(pong, { jsonrpc: '2.0', id: 1, result: {} });
});

test('an unsupported protocol version is answered with 2025-11-25', async () => {
  const { home } = dataHome();
  const run = await runKestova(['--mcp-stdio'], JSON.stringify({
    jsonrpc: '2.0', id: 0, method: 'initialize',
    params: { protocolVersion: '1999-01-01', capabilities: {}, clientInfo: { name: 'old', version: '0' } },
  }) + '\n', serverEnv(home));
  assert.equal(answers(run.stdout)[0].result.protocolVersion, '2025-11-25');
  assert.equal(run.status, 0);
});

test('bad lines are answered and the next request still is', async () => {
  const { home } = dataHome('full');
  const bad = [
    'this is not json\n',
    Buffer.from([0x7b, 0x22, 0xff, 0xfe, 0x22, 0x7d, 0x0a]),  // invalid UTF-8
    '[1,2]\n',
    '"a string"\n',
    '{"jsonrpc":"2.0","id":5}\n',
    '{"jsonrpc":"2.0","id":6,"method":"tools/call","params":[]}\n',
    message(7, 'no/such/method'),
    message(8, 'tools/call', { name: 'get_sleep', arguments: { date: 20240301 } }),
    message(9, 'resources/read', {}),
    message(10, 'tools/call', { arguments: {} }),
    // Nested a million levels deep: refused before anything copies or writes it.
    '{"jsonrpc":"2.0","id":12,"method":"initialize","params":{"capabilities":' + '['.repeat(1e6) + ']'.repeat(1e6) + '}}\n',
  ];
  const input = Buffer.concat([initialize, ...bad, message(11, 'tools/call', { name: 'get_hrv' })].map((p) => Buffer.from(p)));
  const run = await runKestova(['--mcp-stdio'], input, serverEnv(home));
  assert.equal(run.status, 0);
  assert.equal(run.stderr, '');
  const replies = answers(run.stdout).slice(1);
  assert.deepEqual(replies.slice(0, 11).map((r) => [r.id, r.error.code]), [
    [null, -32700], [null, -32700], [null, -32600], [null, -32600], [5, -32600],
    [6, -32602], [7, -32601], [8, -32602], [9, -32602], [10, -32602], [null, -32700],
  ]);
  assert.equal(replies[6].error.message, 'no/such/method');
  assert.equal(replies[7].error.message, 'failed to deserialize parameters: invalid type: integer `20240301`, expected a string');
  for (const reply of replies.slice(0, 11)) assert.deepEqual(Object.keys(reply.error), ['code', 'message']);
  assert.equal(replies[11].id, 11);
  assert.equal(replies[11].result.isError, false);
});

test('lines up to 16 MiB are read; a longer one is refused and skipped', async () => {
  const { home } = dataHome('full');
  const limit = 16 * 1024 * 1024;
  const head = '{"jsonrpc":"2.0","id":"big","method":"tools/call","params":{"name":"get_hrv","arguments":{"pad":"';
  const tail = '"}}}';
  const fits = head + 'x'.repeat(limit - head.length - tail.length) + tail + '\n';
  const tooLong = head + 'x'.repeat(limit - head.length - tail.length + 1) + tail + '\n';
  const run = await runKestova(['--mcp-stdio'], initialize + fits + tooLong + message('after', 'ping'), serverEnv(home));
  assert.equal(run.status, 0);
  const [, big, refused, after] = answers(run.stdout);
  assert.equal(big.id, 'big');
  assert.equal(big.result.isError, false);
  assert.equal(refused.id, null);
  assert.equal(refused.error.code, -32600);
  assert.deepEqual(after, { jsonrpc: '2.0', id: 'after', result: {} });
});

// One tools/call and one resources/read on the given database; returns the two answers.
async function callsOn(variant) {
  const { home } = dataHome(variant);
  const run = await runKestova(['--mcp-stdio'],
    initialize + message(1, 'tools/call', { name: 'get_daily_summary' }) +
    message(2, 'resources/read', { uri: 'garmin://status' }), serverEnv(home));
  assert.equal(run.status, 0);
  assert.equal(run.stderr, '');
  return answers(run.stdout).slice(1);
}

for (const [variant, text] of [['not-a-database', 'Database error: file is not a database'],
  ['corrupt', 'Database error: database disk image is malformed']]) {
  test(`a garmin.db that is ${variant} answers -32603`, async () => {
    const [call, read] = await callsOn(variant);
    assert.deepEqual(call.error, { code: -32603, message: text });
    assert.equal(read.error.code, -32603);
  });
}

test('a garmin.db at a newer schema version is read as it is', async () => {
  const [call, read] = await callsOn('newer');
  assert.equal(JSON.parse(call.result.content[0].text).length, 3);
  assert.equal(JSON.parse(read.result.contents[0].text).sync_status.last_success_at, '2024-03-03T20:01:00Z');
});

test('a garmin.db held by an exclusive writer answers "database is locked" after the busy timeout', async () => {
  const { home, db } = dataHome();
  const { mkdirSync } = await import('node:fs');
  mkdirSync(`${home}/app.morvane.desktop`);
  const holder = spawn(fixtureWriter, [db, 'lock'], { stdio: ['pipe', 'pipe', 'inherit'] });
  await new Promise((resolve, reject) => {
    holder.stdout.on('data', (chunk) => chunk.toString().includes('locked') && resolve());
    holder.on('exit', (code) => reject(new Error(`fixture writer exited with ${code}`)));
  });
  try {
    const started = Date.now();
    const run = await runKestova(['--mcp-stdio'], initialize + message(1, 'tools/call', { name: 'get_sleep' }), serverEnv(home));
    assert.ok(Date.now() - started >= 4500, 'waited for the busy timeout');
    assert.equal(run.status, 0);
    assert.deepEqual(answers(run.stdout)[1].error, { code: -32603, message: 'Database error: database is locked' });
  } finally {
    holder.stdin.end();
    await new Promise((resolve) => holder.once('exit', resolve));
  }
});

test('no garmin.db: the no-data result, and nothing is created', async () => {
  const { home } = dataHome();
  const run = await runKestova(['--mcp-stdio'], initialize + message(1, 'tools/call', { name: 'get_data_overview' }), serverEnv(home));
  assert.deepEqual(answers(run.stdout)[1].result, { content: [{ type: 'text', text: noData }], isError: true });
  const { readdirSync } = await import('node:fs');
  assert.deepEqual(readdirSync(home), []);
});

// Without a display the desktop application stops at its build step with one fatal line, which
// shows that the command line chose it.
const noDisplay = /^kestova: fatal error in thread 'main' at [^\n]*: error while building the application: cannot open the display: DISPLAY is not set\n$/;

test('any other command line is the desktop application', async () => {
  const { home } = dataHome();
  for (const args of [[], ['--MCP-STDIO'], ['-mcp-stdio'], ['--mcp-stdio=1'], ['--mcp-stdio '], ['other', '--mcp-stdio']]) {
    const run = await runKestova(args, initialize, serverEnv(home));
    assert.equal(run.status, 70, JSON.stringify(args));
    assert.equal(run.stdout, '');
    assert.match(run.stderr, noDisplay);
  }
});

test('an empty argument vector is the desktop application too', { skip: !process.env.KESTOVA_EMPTY_ARGV }, () => {
  const { home } = dataHome();
  const run = spawnSync(process.env.KESTOVA_EMPTY_ARGV, [kestova], { input: initialize, encoding: 'utf8', env: serverEnv(home) });
  assert.equal(run.signal, null);
  assert.equal(run.status, 70);
  assert.match(run.stderr, noDisplay);
});
