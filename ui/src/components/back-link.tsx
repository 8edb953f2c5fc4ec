import { ArrowLeft } from "lucide-react";
import { Link } from "react-router";
import { Button } from "@/components/button";

export function BackLink({ to, children }: { to: string; children: string }) {
  return (
    <Button asChild variant="ghost" size="sm" className="-ml-2">
      <Link to={to}>
        <ArrowLeft />
        {children}
      </Link>
    </Button>
  );
}
