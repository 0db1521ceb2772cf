// A stand-in for the forecast service: a small HTTP server on 127.0.0.1 that
// answers the compact forecast path with whatever the test sets (a series
// with an Expires header, a failure status, bad JSON, no answer for a while),
// and records every request. The page's requests to the real address are
// routed here by the browser context, so nothing leaves the machine.
//
//   const fake = await startWeatherFake();
//   fake.answer = { points: [[time, 10, 'cloudy']], expires: date };
//   await env.open({ prepare: (ctx) => fake.route(ctx) });
//   await fake.requested(1);

import http from 'node:http';

export const WEATHER_ORIGIN = 'https://api.met.no';
const PATH = '/weatherapi/locationforecast/2.0/compact';

/** The compact format's body for points [time (Date or ms), °C, symbol code]. */
export function compactBody(points) {
  return {
    type: 'Feature',
    geometry: { type: 'Point', coordinates: [10.75, 59.91, 20] },
    properties: {
      meta: { updated_at: new Date(0).toISOString(), units: { air_temperature: 'celsius' } },
      timeseries: points.map(([t, c, sym]) => ({
        time: new Date(t).toISOString(),
        data: {
          instant: { details: { air_temperature: c, air_pressure_at_sea_level: 1010 } },
          ...(sym ? { next_1_hours: { summary: { symbol_code: sym }, details: { precipitation_amount: 0 } } } : {}),
        },
      })),
    },
  };
}

export async function startWeatherFake() {
  const waiters = [];
  const fake = {
    /** What the next requests get: { points, expires (Date), status, body (text), hold (true: never answer) }. */
    answer: { points: [], expires: null },
    /** Every request: { url, query, ua, at (server ms) }. */
    requests: [],
    held: [],
    /** Resolves once at least n requests have arrived. */
    requested(n) {
      if (fake.requests.length >= n) return Promise.resolve();
      return new Promise((ok) => waiters.push({ n, ok }));
    },
    /** Sends the page's requests for the real service to this server. */
    async route(context) {
      await context.route(WEATHER_ORIGIN + '/**', async (route) => {
        const u = new URL(route.request().url());
        try {
          const response = await route.fetch({ url: fake.origin + u.pathname + u.search });
          await route.fulfill({ response });
        } catch (e) {
          await route.abort('failed').catch(() => {});
        }
      });
    },
    close() {
      for (const res of fake.held) res.destroy();
      return new Promise((ok) => server.close(ok));
    },
  };
  const server = http.createServer((req, res) => {
    const u = new URL(req.url, 'http://127.0.0.1');
    fake.requests.push({ url: req.url, query: Object.fromEntries(u.searchParams), ua: req.headers['user-agent'] || '', at: Date.now() });
    for (const w of waiters.splice(0)) { if (fake.requests.length >= w.n) w.ok(); else waiters.push(w); }
    const a = fake.answer;
    const head = { 'access-control-allow-origin': '*', 'content-type': 'application/json' };
    if (a.expires) head.expires = new Date(a.expires).toUTCString();
    if (u.pathname !== PATH) { res.writeHead(404, head); res.end('{}'); return; }
    if (a.hold) { fake.held.push(res); return; }
    res.writeHead(a.status || 200, head);
    res.end(a.body !== undefined ? a.body : JSON.stringify(compactBody(a.points || [])));
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  fake.origin = `http://127.0.0.1:${server.address().port}`;
  return fake;
}
