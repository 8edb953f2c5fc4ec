export interface RankingRow {
  key: string;
  label: string;
  value: number;
  valueText: string;
}

export function barPercent(value: number, largest: number): number {
  return Math.max(2, (value / Math.max(largest, 1)) * 100);
}

export function RankingList({ title, rows }: { title: string; rows: RankingRow[] }) {
  const largest = Math.max(0, ...rows.map((row) => row.value));
  return (
    <section className="space-y-3 rounded-lg border p-4" aria-label={title}>
      <h3 className="text-sm font-medium">{title}</h3>
      {rows.map((row) => (
        <div key={row.key} className="space-y-1">
          <div className="flex justify-between gap-3 text-sm">
            <span className="truncate">{row.label}</span>
            <span className="shrink-0 font-medium">{row.valueText}</span>
          </div>
          <div className="h-1.5 rounded-full bg-muted">
            <div
              className="h-1.5 rounded-full bg-primary"
              style={{ width: `${barPercent(row.value, largest)}%` }}
            />
          </div>
        </div>
      ))}
    </section>
  );
}
