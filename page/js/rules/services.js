// Addresses of the web services the page talks to (origins; the document
// store's also carries the path of its documents root), and the statistics
// project's key. These are the defaults; a build replaces the whole module
// with what it was configured with, and the same addresses make the policy's
// connect-src, so the two can never disagree. Services without a real public
// address use the reserved example domain; weather is the real forecast
// service. Without a project key statistics never run.

export const SERVICES = Object.freeze({
  site: 'https://tockwheel.example.com',           // maker's site: pages
  update: 'https://tockwheel.example.com',         // the update version file's host
  updateFallback: 'https://update-fallback.tockwheel.example.com', // the version file's second host
  stats: 'https://stats.example.com',              // usage statistics (batch interface)
  weather: 'https://api.met.no',                   // forecast service
  // The document store's documents root for library sync (its project in the path).
  docStore: 'https://firestore.example.com/v1/projects/tockwheel/databases/(default)/documents',
  realtime: 'https://realtime.example.com',        // realtime database for the prank remote
  prank: 'https://prank.tockwheel.example.com',    // the prank remote's page
});

export const STATS_KEY = '';
