// Loopback stand-ins for the page's web services in the page tests: an HTTPS
// server on 127.0.0.1 with a certificate made for the test run, which records
// every request (method, path, headers, body) and answers from a script the
// test sets. It answers the browser's CORS preflight the way a public service
// does, so the page's requests go through the same checks as in the field.

import https from 'node:https';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

/** A self-signed certificate for 127.0.0.1, made with openssl. */
export function loopbackCert() {
  const dir = mkdtempSync(join(tmpdir(), 'tockwheel-fake-'));
  try {
    writeFileSync(join(dir, 'san.cnf'), '[req]\ndistinguished_name=dn\n[dn]\n[ext]\nsubjectAltName=IP:127.0.0.1\n');
    execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-days', '1',
      '-subj', '/CN=127.0.0.1', '-config', join(dir, 'san.cnf'), '-extensions', 'ext',
      '-keyout', join(dir, 'key.pem'), '-out', join(dir, 'cert.pem')], { stdio: 'ignore' });
    return { key: readFileSync(join(dir, 'key.pem')), cert: readFileSync(join(dir, 'cert.pem')) };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/**
 * Starts a fake service. `answer(req)` gives { status, body, type, headers } for a
 * request that is not a preflight (default: 404); returning a promise holds
 * the answer until it settles. An answer with `flood` (a number of bytes) in
 * place of a body sends that many bytes of filler after `body`, as fast as the
 * reader takes them, and notes in the request's entry the bytes handed to the
 * connection (`sent`) and whether the reader hung up before the end (`hungUp`).
 * Returns { origin, requests, answer, hold, until, close }.
 */
export async function startFake(cert) {
  const fake = {
    requests: [],
    answer: () => ({ status: 404, body: 'not found' }),
    preflights: 0,
  };
  const server = https.createServer(cert, (req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', async () => {
      const cors = {
        'access-control-allow-origin': req.headers.origin || '*',
        'access-control-allow-methods': 'GET, POST',
        'access-control-allow-headers': 'content-type',
      };
      if (req.method === 'OPTIONS') {
        fake.preflights++;
        res.writeHead(204, cors);
        res.end();
        return;
      }
      const text = Buffer.concat(chunks).toString('utf8');
      const entry = { method: req.method, path: req.url, headers: req.headers, text };
      try { entry.json = JSON.parse(text); } catch { entry.json = undefined; }
      fake.requests.push(entry);
      let a;
      try { a = await fake.answer(entry); } catch { a = { status: 500, body: '' }; }
      if (res.destroyed) return;
      // Headers of the answer's own (a.headers) are exposed to the page, as a
      // service that wants a cross-origin page to read them must.
      const own = a.headers || {};
      const expose = Object.keys(own).length ? { 'access-control-expose-headers': Object.keys(own).join(', ') } : {};
      res.writeHead(a.status, { ...cors, ...expose, 'content-type': a.type || 'application/json', 'cache-control': 'no-store', ...own });
      if (a.flood) {
        flood(res, entry, a.body === undefined ? '' : String(a.body), a.flood);
        return;
      }
      res.end(a.body === undefined ? '' : typeof a.body === 'string' ? a.body : JSON.stringify(a.body));
    });
  });
  /** Writes head, then filler up to `total` bytes, waiting for the reader
   * whenever the connection's buffer is full. */
  function flood(res, entry, head, total) {
    const filler = Buffer.alloc(64 * 1024, 0x20);
    entry.sent = 0;
    entry.hungUp = false;
    let ended = false;
    res.on('close', () => {
      entry.hungUp = !ended;
      entry.closed = true;
      for (const w of [...closes]) w();
    });
    const pump = () => {
      if (entry.sent === 0 && head) {
        entry.sent = Buffer.byteLength(head);
        if (!res.write(head)) { res.once('drain', pump); return; }
      }
      while (entry.sent < total) {
        if (res.destroyed) return;
        const n = Math.min(filler.length, total - entry.sent);
        entry.sent += n;
        if (!res.write(n === filler.length ? filler : filler.subarray(0, n))) { res.once('drain', pump); return; }
      }
      ended = true;
      res.end();
    };
    pump();
  }
  const closes = new Set();
  /** Waits until the connection of the flood answered to `entry` has closed:
   * the reader hung up, or took it all. */
  fake.floodEnded = (entry) => new Promise((ok) => {
    const check = () => {
      if (!entry.closed) return;
      closes.delete(check);
      ok(entry);
    };
    closes.add(check);
    check();
  });

  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  fake.origin = `https://127.0.0.1:${server.address().port}`;
  /** The requests to one path. */
  fake.to = (path) => fake.requests.filter((r) => r.path === path);
  /** Waits until the recorded requests meet `test` (they arrive over the network). */
  fake.until = async (test, what = 'requests') => {
    for (let i = 0; i < 9000; i++) {
      if (test(fake.requests)) return fake.requests;
      await new Promise((ok) => setTimeout(ok, 20));
    }
    throw new Error(`fake service: never saw ${what}; got ${JSON.stringify(fake.requests.map((r) => r.path))}`);
  };
  fake.reset = () => { fake.requests.length = 0; fake.answer = () => ({ status: 404, body: 'not found' }); };
  fake.close = () => new Promise((ok) => { server.closeAllConnections(); server.close(ok); });
  return fake;
}
