// What Claude Desktop does with its configuration file: starts the server of the entry `kestova`
// (its command with its args, under the given HOME) through the official MCP TypeScript SDK
// client, and asks what a user's first question needs: the server, the tools, the data overview
// and the recent activities.
//
//   node claude_round_trip.mjs CONFIG_FILE HOME RESULT_FILE
//
// Writes the answers as one JSON object {server, tools, overview, activities, sync} to
// RESULT_FILE (whole, by a rename), then keeps the server running (as Claude does while it is
// open) until standard input ends; then closes the session and prints "closed". Exit status 1 on
// any failure, with the reason on standard error.
import { readFileSync, renameSync, writeFileSync } from 'node:fs';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const [configFile, home, resultFile] = process.argv.slice(2);
if (!configFile || !home || !resultFile) {
  console.error('usage: node claude_round_trip.mjs CONFIG_FILE HOME RESULT_FILE');
  process.exit(2);
}

const textOf = (result) => {
  if (result.isError) throw new Error(`tool error: ${JSON.stringify(result.content)}`);
  return JSON.parse(result.content[0].text);
};

try {
  const entry = JSON.parse(readFileSync(configFile, 'utf8')).mcpServers.kestova;
  const transport = new StdioClientTransport({
    command: entry.command,
    args: entry.args,
    env: { PATH: process.env.PATH ?? '/usr/bin:/bin', HOME: home },
    stderr: 'inherit',
  });
  const client = new Client({ name: 'claude-desktop-stand-in', version: '1.0.0' });
  await client.connect(transport);
  const { tools } = await client.listTools();
  const overview = textOf(await client.callTool({ name: 'get_data_overview', arguments: {} }));
  const activities = textOf(await client.callTool({ name: 'list_activities', arguments: { limit: 100 } }));
  const sync = textOf(await client.callTool({ name: 'get_sync_status', arguments: {} }));
  const result = { server: client.getServerVersion(), tools: tools.map((t) => t.name), overview, activities, sync };
  writeFileSync(`${resultFile}.part`, JSON.stringify(result));
  renameSync(`${resultFile}.part`, resultFile);
  process.stdin.resume();
  await new Promise((resolve) => process.stdin.on('end', resolve));
  await client.close();
  process.stdout.write('closed\n');
} catch (error) {
  console.error(`claude_round_trip: ${error?.stack ?? error}`);
  process.exit(1);
}
