// Connects Claude Desktop with the desktop app's own command, then starts the server the config
// file names exactly as Claude Desktop does: its command with its args, through the official
// MCP TypeScript SDK client.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

import { dataHome, kestova } from './common.mjs';

const driver = process.env.KESTOVA_CLAUDE_DRIVER;
if (!driver) throw new Error('KESTOVA_CLAUDE_DRIVER must name the connect driver (ctest sets it)');

const configHome = mkdtempSync(join(tmpdir(), 'kestova-claude-'));
process.on('exit', () => rmSync(configHome, { recursive: true, force: true }));
const configFile = join(configHome, 'Claude', 'claude_desktop_config.json');

function run(command, env) {
  try {
    return JSON.parse(execFileSync(driver, [kestova, command], { env, encoding: 'utf8' }));
  } catch (error) {
    assert.fail(`${command}: ${error.stdout ?? ''}${error.stderr ?? ''}`);
  }
}

test('the entry that connect writes starts the MCP server', async () => {
  const fixture = dataHome('full');
  const env = { PATH: process.env.PATH, XDG_CONFIG_HOME: configHome, XDG_DATA_HOME: fixture.home };
  mkdirSync(join(configHome, 'Claude'));
  const others = { mcpServers: { files: { command: 'npx', args: ['-y', 'server-filesystem'] } } };
  writeFileSync(configFile, JSON.stringify(others, null, 2) + '\n');

  const before = run('status', env);
  assert.deepEqual(before.claude, { kind: 'NotConnected' });
  assert.equal(before.hasData, true);
  assert.equal(before.exeProblem, null);

  const connected = run('connect', env);
  assert.match(connected.backupPath, /claude_desktop_config\.json\.bak-\d{8}-\d{6}$/);
  assert.equal(readFileSync(connected.backupPath, 'utf8'), JSON.stringify(others, null, 2) + '\n');
  assert.deepEqual(run('status', env).claude, { kind: 'Connected' });

  const config = JSON.parse(readFileSync(configFile, 'utf8'));
  assert.deepEqual(Object.keys(config.mcpServers), ['files', 'kestova']);
  const entry = config.mcpServers.kestova;
  assert.deepEqual(entry, { command: realpathSync(kestova), args: ['--mcp-stdio'] });

  // Claude Desktop passes its own environment; the data folder is the user's.
  const transport = new StdioClientTransport({
    command: entry.command,
    args: entry.args,
    env: { PATH: process.env.PATH, XDG_DATA_HOME: fixture.home },
    stderr: 'pipe',
  });
  const client = new Client({ name: 'claude-desktop-e2e', version: '1.0.0' });
  await client.connect(transport);
  try {
    assert.deepEqual(client.getServerVersion(), { name: 'Zuvaza VOV', version: '0.2.1' });
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((t) => t.name), [
      'get_activity', 'get_daily_summary', 'get_data_overview', 'get_hrv',
      'get_resting_hr', 'get_sleep', 'get_sync_status', 'list_activities',
    ]);
  } finally {
    await client.close();
  }

  const disconnected = run('disconnect', env);
  assert.notEqual(disconnected.backupPath, connected.backupPath);
  assert.deepEqual(JSON.parse(readFileSync(configFile, 'utf8')), others);
  assert.deepEqual(run('status', env).claude, { kind: 'NotConnected' });
});
