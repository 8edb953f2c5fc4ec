// Rows drawn beyond each edge of the view, so that a quick scroll shows rows, not a gap.
const MARGIN_ROWS = 15;

// The rows [first, last) of a list in sight of a box scrolled to `top` and `height` high, with a
// margin of rows above and below; rows are `rowHeight` high.
export function rowWindow({
  top,
  height,
  rowHeight,
  count,
}: {
  top: number;
  height: number;
  rowHeight: number;
  count: number;
}): { first: number; last: number } {
  const first = Math.max(0, Math.floor(top / rowHeight) - MARGIN_ROWS);
  const last = Math.min(count, Math.ceil((top + height) / rowHeight) + MARGIN_ROWS);
  return { first: Math.min(first, last), last };
}
