// Opens the packed test page for a page bench: a plain context (without the
// tests' fake clock, so that performance.now() tells real time) that reaches
// nothing but the bench's own server, with `record` stored as the settings.
//
//   const { context, page, errors } = await openPlain(env, { lang: 'en', ... });

import { KEY } from '../../tests/page/harness.mjs';

/** The page loaded with `record` stored; `errors` gathers its uncaught errors. */
export async function openPlain(env, record) {
  const context = await env.browser.newContext({ locale: 'en-US', viewport: { width: 1280, height: 720 }, serviceWorkers: 'block' });
  await context.route((url) => !url.href.startsWith(env.origin + '/'), (route) => route.abort('blockedbyclient'));
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(env.origin + '/blank');
  await page.evaluate(([key, rec]) => { localStorage.clear(); localStorage.setItem(key, JSON.stringify(rec)); }, [KEY, record]);
  await page.goto(env.origin + '/slatedeck.html');
  return { context, page, errors };
}
