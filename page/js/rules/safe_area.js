// Viewport lengths corrected for the safe-area insets, as style text: a length
// of k vh (or vw) loses k/100 of the insets on the two sides it runs between,
// so that the clock fits inside notches and rounded corners. The insets are
// the style variables --sa-t, --sa-r, --sa-b and --sa-l.

/** Each viewport length corrected for the safe-area insets. */
export function safeV(length) {
  return String(length).replace(/(\d+(?:\.\d+)?)(vw|vh)/g, (all, n, unit) => {
    const k = Number((Number(n) / 100).toFixed(4));
    const sides = unit === 'vw' ? 'var(--sa-l) + var(--sa-r)' : 'var(--sa-t) + var(--sa-b)';
    return `calc(${n}${unit} - ${k} * (${sides}))`;
  });
}
