import { Warehouse } from "lucide-react";
import { useState, type FormEvent } from "react";
import { Link } from "react-router";
import { FieldError } from "@/components/field-error";
import { FormMessage } from "@/components/form-message";
import { Input } from "@/components/input";
import { Label } from "@/components/label";
import { SubmitButton } from "@/components/submit-button";
import { failureText, fieldErrorsOf, isApiError, type FieldErrors } from "@/lib/failure";
import { fieldProblems } from "@/lib/field-rules";
import { useSession } from "@/lib/session";
import { AuthLayout } from "./auth-layout";

// The toasts' code is not part of what the sign-in screen waits for; a failed sign-in is rare.
async function showToastError(text: string) {
  const { toast } = await import("sonner");
  toast.error(text);
}

export function LoginPage() {
  const { login } = useSession();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [fieldErrors, setFieldErrors] = useState<FieldErrors>({});

  async function submit(event: FormEvent) {
    event.preventDefault();
    setMessage(null);
    const own = fieldProblems({
      email: { value: email, type: "email", required: true },
      password: { value: password, type: "password", required: true },
    });
    setFieldErrors(own);
    if (Object.keys(own).length > 0) return;
    setBusy(true);
    try {
      await login(email, password);
    } catch (error) {
      const fields = fieldErrorsOf(error);
      if (fields) setFieldErrors(fields);
      else if (isApiError(error)) setMessage(failureText(error));
      else void showToastError("No se pudo iniciar sesión. Verifica tu conexión.");
    } finally {
      setBusy(false);
    }
  }

  return (
    <AuthLayout icon={Warehouse} title="Tarvik Win App" subtitle="Inicia sesión para continuar">
      <form className="space-y-4" onSubmit={(event) => void submit(event)} noValidate>
        <FormMessage message={message} />
        <div className="space-y-2">
          <Label htmlFor="email">Correo electrónico</Label>
          <Input
            id="email"
            type="email"
            autoComplete="email"
            autoFocus
            required
            disabled={busy}
            value={email}
            aria-invalid={fieldErrors.email?.length ? true : undefined}
            aria-describedby="email-error"
            onChange={(event) => setEmail(event.target.value)}
          />
          <FieldError id="email-error" messages={fieldErrors.email} />
        </div>
        <div className="space-y-2">
          <Label htmlFor="password">Contraseña</Label>
          <Input
            id="password"
            type="password"
            autoComplete="current-password"
            required
            disabled={busy}
            value={password}
            aria-invalid={fieldErrors.password?.length ? true : undefined}
            aria-describedby="password-error"
            onChange={(event) => setPassword(event.target.value)}
          />
          <FieldError id="password-error" messages={fieldErrors.password} />
        </div>
        <SubmitButton className="w-full" pending={busy} pendingText="Iniciando sesión…">
          Iniciar sesión
        </SubmitButton>
        <p className="text-center text-sm">
          <Link to="/register" className="text-primary underline-offset-4 hover:underline">
            ¿No tienes cuenta? Crea tu negocio
          </Link>
        </p>
      </form>
    </AuthLayout>
  );
}
