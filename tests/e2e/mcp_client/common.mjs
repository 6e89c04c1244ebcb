// Shared by the client tests: the programs under test and the garmin.db fixtures they serve.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const kestova = process.env.KESTOVA_BIN;
export const fixtureWriter = process.env.KESTOVA_FIXTURE_WRITER;
if (!kestova || !fixtureWriter) {
  throw new Error('KESTOVA_BIN and KESTOVA_FIXTURE_WRITER must name the built programs (ctest sets them)');
}

const homes = [];
process.on('exit', () => {
  for (const home of homes) rmSync(home, { recursive: true, force: true });
});

// A fresh XDG_DATA_HOME; with a variant, its garmin.db is written by the fixture writer.
export function dataHome(variant) {
  const home = mkdtempSync(join(tmpdir(), 'kestova-e2e-'));
  homes.push(home);
  const folder = join(home, 'app.morvane.desktop');
  const db = join(folder, 'garmin.db');
  if (variant) {
    mkdirSync(folder, { mode: 0o700 });
    execFileSync(fixtureWriter, [db, variant]);
  }
  return { home, db };
}

export function serverEnv(home) {
  return { PATH: process.env.PATH ?? '/usr/bin:/bin', XDG_DATA_HOME: home };
}

// Runs `kestova ...args` with `input` on standard input to its end; resolves to what it wrote.
export function runKestova(args, input, env = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(kestova, args, { env: { PATH: process.env.PATH, ...env }, stdio: ['pipe', 'pipe', 'pipe'] });
    const out = [];
    const err = [];
    child.stdout.on('data', (chunk) => out.push(chunk));
    child.stderr.on('data', (chunk) => err.push(chunk));
    child.on('error', reject);
    child.on('close', (status, signal) =>
      resolve({ status, signal, stdout: Buffer.concat(out).toString('utf8'), stderr: Buffer.concat(err).toString('utf8') }));
    child.stdin.on('error', () => {});
    child.stdin.end(input);
  });
}

// The answers on standard output, parsed, one per line.
export function answers(stdout) {
  return stdout.split('\n').filter((line) => line !== '').map((line) => JSON.parse(line));
}

export function message(id, method, params) {
  const m = { jsonrpc: '2.0', id, method };
  if (params !== undefined) m.params = params;
  return JSON.stringify(m) + '\n';
}

export const initialize = message(0, 'initialize', {
  protocolVersion: '2025-06-18',
  capabilities: {},
  clientInfo: { name: 'raw', version: '1.0.0' },
});
