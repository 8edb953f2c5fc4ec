import { useLayoutEffect, useRef, useState } from "react";
import {
  amount,
  axisLabel,
  axisTicks,
  fullLabel,
  moneyText,
  salesCountText,
  shortLabel,
  type SeriePoint,
} from "@/lib/sales-report";

const HEIGHT = 260;
const LEFT = 64;
const BOTTOM = 22;
const TOP = 8;
const LABEL_GAP = 24;

// A plain SVG chart: the handful of points a report carries needs no charting library, and the
// screen's code stays a few kilobytes.
export default function RevenueChart({
  title,
  serie,
  kind,
}: {
  title: string;
  serie: SeriePoint[];
  kind: "bars" | "line";
}) {
  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(600);
  const [pointed, setPointed] = useState<number | null>(null);

  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    const observer = new ResizeObserver(([entry]) => setWidth(entry.contentRect.width || 600));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const values = serie.map((point) => amount(point.ingresos));
  const ticks = axisTicks(Math.max(0, ...values));
  const top = ticks[ticks.length - 1];
  const plotWidth = Math.max(width - LEFT, 1);
  const plotHeight = HEIGHT - TOP - BOTTOM;
  const slot = plotWidth / Math.max(serie.length, 1);
  const x = (index: number) => LEFT + slot * (index + 0.5);
  const y = (value: number) => TOP + plotHeight - (value / top) * plotHeight;
  const barWidth = Math.min(36, slot * 0.7);
  const shownLabels = labelsToShow(serie.length, slot);
  const tip = pointed === null ? null : serie[pointed];

  return (
    <div className="space-y-2">
      <h3 className="text-sm font-medium">{title}</h3>
      <div ref={box} className="relative w-full" style={{ height: HEIGHT }}>
        {/* Out of the flow, so the drawn width never holds the box wider than a narrowed window. */}
        <svg
          width={width}
          height={HEIGHT}
          role="img"
          aria-label={title}
          className="absolute top-0 left-0"
        >
          {ticks.map((tick) => (
            <g key={tick}>
              <line
                x1={LEFT}
                x2={width}
                y1={y(tick)}
                y2={y(tick)}
                className="stroke-border"
                strokeDasharray="3 3"
              />
              <text
                x={LEFT - 6}
                y={y(tick)}
                textAnchor="end"
                dominantBaseline="middle"
                className="fill-muted-foreground text-[10px]"
              >
                {axisLabel(tick)}
              </text>
            </g>
          ))}
          {serie.map((point, index) =>
            shownLabels.has(index) ? (
              <text
                key={`l-${index}`}
                x={x(index)}
                y={HEIGHT - 6}
                textAnchor="middle"
                className="fill-muted-foreground text-[10px]"
              >
                {shortLabel(point.etiqueta)}
              </text>
            ) : null,
          )}
          {kind === "bars" ? (
            values.map((value, index) => (
              <path
                key={`b-${index}`}
                d={roundedBar(x(index) - barWidth / 2, y(value), barWidth, TOP + plotHeight)}
                className="fill-primary"
                opacity={pointed === null || pointed === index ? 1 : 0.6}
              />
            ))
          ) : (
            <>
              <path
                d={smoothLine(values.map((value, index) => [x(index), y(value)]))}
                className="stroke-primary"
                fill="none"
                strokeWidth={2}
              />
              {pointed !== null ? (
                <circle cx={x(pointed)} cy={y(values[pointed])} r={4} className="fill-primary" />
              ) : null}
            </>
          )}
          {serie.map((_, index) => (
            <rect
              key={`h-${index}`}
              x={LEFT + slot * index}
              y={TOP}
              width={slot}
              height={plotHeight}
              fill="transparent"
              onPointerEnter={() => setPointed(index)}
              onPointerLeave={() => setPointed(null)}
            />
          ))}
        </svg>
        {tip && pointed !== null ? (
          <div
            role="tooltip"
            className="pointer-events-none absolute top-2 z-10 rounded-md border bg-popover px-2 py-1 text-xs shadow-md"
            style={{ left: Math.min(x(pointed) + 8, Math.max(width - 140, 0)) }}
          >
            <div className="font-medium">{fullLabel(tip.etiqueta)}</div>
            <div>{moneyText(tip.ingresos)}</div>
            <div className="text-muted-foreground">{salesCountText(amount(tip.numero_ventas))}</div>
          </div>
        ) : null}
      </div>
    </div>
  );
}

// First and last always; in between, none closer than the gap to the last one drawn.
function labelsToShow(count: number, slot: number): Set<number> {
  const shown = new Set<number>();
  if (count === 0) return shown;
  const every = Math.max(1, Math.ceil(LABEL_GAP / Math.max(slot, 1)));
  for (let i = 0; i < count; i += every) {
    if (count - 1 - i >= every || i === 0) shown.add(i);
  }
  shown.add(count - 1);
  return shown;
}

function roundedBar(left: number, top: number, width: number, bottom: number): string {
  const r = Math.min(4, width / 2, Math.max(bottom - top, 0));
  return `M${left},${bottom}V${top + r}Q${left},${top} ${left + r},${top}H${left + width - r}Q${left + width},${top} ${left + width},${top + r}V${bottom}Z`;
}

// A Catmull-Rom curve through the points, written as cubic Béziers.
function smoothLine(points: [number, number][]): string {
  if (points.length === 0) return "";
  let path = `M${points[0][0]},${points[0][1]}`;
  for (let i = 0; i < points.length - 1; i++) {
    const [p0, p1, p2, p3] = [
      points[Math.max(i - 1, 0)],
      points[i],
      points[i + 1],
      points[Math.min(i + 2, points.length - 1)],
    ];
    const c1 = [p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6];
    const c2 = [p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6];
    path += `C${c1[0]},${c1[1]} ${c2[0]},${c2[1]} ${p2[0]},${p2[1]}`;
  }
  return path;
}
