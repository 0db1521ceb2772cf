// Loopback stand-ins for the two services of library sync and the prank
// remote, each speaking its service's public protocol: the document store's
// REST document read (GET <root>/links/<key>) and the realtime database's REST
// writes (PUT and DELETE of <path>.json, with the server-timestamp
// placeholder) and server-sent event streams (GET <path>.json as
// text/event-stream with put, patch, keep-alive and cancel events). One HTTPS
// listener on 127.0.0.1 with a certificate made by openssl for the test; every
// request is recorded. The page reaches it cross-origin, so it answers CORS.
//
//   const fake = await startFakes();
//   fake.docs.set(key, { status: 200, body: {...} });     // or { status: 404 }, { hold: true }, { raw: 'text' }
//   fake.requests                                         // [{ method, path, body, headers }]
//   fake.streams                                          // open event streams: { path, send(type, data), end() }
//   fake.db.flap = true                                   // each stream: one event, then the server closes it
//   fake.db.putBody = 'text'                              // what a PUT answers instead of the value written
//   fake.db.putHold = 'silent'                            // a PUT is never answered ('midway': it stalls mid-body)
//   await fake.close();

import https from 'node:https';
import { loopbackCert } from './fake_service.mjs';

const CORS = {
  'access-control-allow-origin': '*',
  'access-control-allow-methods': 'GET, PUT, PATCH, DELETE',
  'access-control-allow-headers': 'content-type',
};

export async function startFakes() {
  const requests = [];
  const streams = [];
  const held = new Set();
  /** Library documents by key. */
  const docs = new Map();
  /** The realtime database's answers: the server's clock, whether PUTs fail
   * (or answer other text, or stall), whether streams are refused or close after one event. */
  const db = { now: () => Date.now(), putStatus: 200, putBody: null, putHold: null, streamStatus: 200, flap: false };
  const waiters = new Set();

  const server = https.createServer(loopbackCert(), (req, res) => {
    let body = '';
    req.on('data', (c) => { body += c; });
    req.on('end', () => {
      const path = decodeURI(new URL(req.url, 'https://127.0.0.1').pathname);
      const entry = { method: req.method, path, body, headers: req.headers };
      requests.push(entry);
      for (const w of [...waiters]) w();
      if (req.method === 'OPTIONS') {
        res.writeHead(204, CORS);
        res.end();
        return;
      }
      const link = /\/links\/([^/]+)$/.exec(path);
      if (link && req.method === 'GET') return answerDoc(res, docs.get(link[1]));
      if (path.startsWith('/pranks/')) return answerDb(req, res, path, body);
      res.writeHead(404, CORS);
      res.end();
    });
  });

  function answerDoc(res, d) {
    if (!d) {
      res.writeHead(404, { ...CORS, 'content-type': 'application/json' });
      res.end(JSON.stringify({ error: { code: 404, status: 'NOT_FOUND' } }));
      return;
    }
    if (d.hold) {
      held.add(res);
      return;
    }
    res.writeHead(d.status || 200, { ...CORS, 'content-type': 'application/json' });
    res.end(d.raw !== undefined ? d.raw : JSON.stringify(d.body === undefined ? {} : d.body));
  }

  function answerDb(req, res, path, body) {
    if (req.method === 'GET' && /text\/event-stream/.test(req.headers.accept || '')) {
      if (db.streamStatus !== 200) {
        res.writeHead(db.streamStatus, CORS);
        res.end();
        return;
      }
      res.writeHead(200, { ...CORS, 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
      res.flushHeaders();
      const s = {
        path, open: true,
        send(type, data) { if (s.open) res.write(`event: ${type}\ndata: ${typeof data === 'string' ? data : JSON.stringify(data)}\n\n`); },
        end() { if (s.open) { s.open = false; res.destroy(); } },
      };
      // A hang-up is news too: a test may be waiting for it.
      res.on('close', () => { s.open = false; for (const w of [...waiters]) w(); });
      streams.push(s);
      for (const w of [...waiters]) w();
      if (db.flap) {
        // A failing service: it takes the stream, says one thing and hangs up.
        s.send('put', { path: '/', data: null });
        s.open = false;
        res.end();
      }
      return;
    }
    if (req.method === 'PUT') {
      // A stalled connection: no answer at all, or the head and part of the body and then nothing.
      if (db.putHold === 'silent' || db.putHold === 'midway') {
        held.add(res);
        if (db.putHold === 'midway') {
          res.writeHead(200, { ...CORS, 'content-type': 'application/json', 'content-length': '32' });
          res.write('{"at": ');
        }
        return;
      }
      if (db.putStatus !== 200) {
        res.writeHead(db.putStatus, { ...CORS, 'content-type': 'application/json' });
        res.end(JSON.stringify({ error: 'Permission denied' }));
        return;
      }
      // The server resolves its timestamp placeholders and answers the value written.
      let value = null;
      try { value = JSON.parse(body); } catch { /* answered as null */ }
      const resolve = (v) => (v && typeof v === 'object' && v['.sv'] === 'timestamp' ? db.now()
        : v && typeof v === 'object' ? Object.fromEntries(Object.entries(v).map(([k, x]) => [k, resolve(x)])) : v);
      res.writeHead(200, { ...CORS, 'content-type': 'application/json' });
      res.end(db.putBody !== null ? db.putBody : JSON.stringify(resolve(value)));
      return;
    }
    if (req.method === 'DELETE') {
      res.writeHead(200, { ...CORS, 'content-type': 'application/json' });
      res.end('null');
      return;
    }
    res.writeHead(405, CORS);
    res.end();
  }

  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const origin = `https://127.0.0.1:${server.address().port}`;

  /** Waits (for real, as the event comes from outside the page) until pred() holds. */
  function until(pred, what = 'the fake services', ms = 60000) {
    return new Promise((ok, fail) => {
      const check = () => {
        let v;
        try { v = pred(); } catch (e) { v = false; }
        if (!v) return;
        waiters.delete(check);
        clearTimeout(timer);
        ok(v);
      };
      const timer = setTimeout(() => { waiters.delete(check); fail(new Error('timed out waiting for ' + what)); }, ms);
      waiters.add(check);
      check();
    });
  }

  async function close() {
    for (const s of streams) s.end();
    for (const r of held) r.destroy();
    server.closeAllConnections();
    await new Promise((ok) => server.close(ok));
  }

  return { origin, requests, streams, docs, db, until, held, close };
}
