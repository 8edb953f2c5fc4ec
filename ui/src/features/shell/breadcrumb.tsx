import { ChevronRight } from "lucide-react";
import { Fragment } from "react";
import { Link, useLocation } from "react-router";
import { breadcrumbs } from "@/lib/navigation";

export function Breadcrumb() {
  const { pathname } = useLocation();
  const crumbs = breadcrumbs(pathname);
  return (
    <nav aria-label="breadcrumb" className="min-w-0 overflow-hidden">
      <ol className="flex items-center gap-1.5 text-sm text-muted-foreground">
        {crumbs.map((crumb, index) => {
          const isLast = index === crumbs.length - 1;
          return (
            <Fragment key={index}>
              {index > 0 ? (
                <li role="presentation" aria-hidden="true">
                  <ChevronRight className="size-3.5" />
                </li>
              ) : null}
              {/* Only the current page gives way in a narrow header; the way back stays legible. */}
              <li className={isLast ? "min-w-0 truncate" : "shrink-0 whitespace-nowrap"}>
                {isLast ? (
                  <span aria-current="page" className="font-medium text-foreground">
                    {crumb.label}
                  </span>
                ) : crumb.href ? (
                  <Link to={crumb.href} className="transition-colors hover:text-foreground">
                    {crumb.label}
                  </Link>
                ) : (
                  <span>{crumb.label}</span>
                )}
              </li>
            </Fragment>
          );
        })}
      </ol>
    </nav>
  );
}
