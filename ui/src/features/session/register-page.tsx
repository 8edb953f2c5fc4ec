import { Store } from "lucide-react";
import { useState, type FormEvent } from "react";
import { Link } from "react-router";
import { toast } from "sonner";
import { FieldError } from "@/components/field-error";
import { FormMessage } from "@/components/form-message";
import { Input } from "@/components/input";
import { Label } from "@/components/label";
import { SubmitButton } from "@/components/submit-button";
import { failureText, fieldErrorsOf, isApiError, type FieldErrors } from "@/lib/failure";
import { fieldProblems } from "@/lib/field-rules";
import { useSession } from "@/lib/session";
import { AuthLayout } from "./auth-layout";

interface FieldSpec {
  id: "empresa" | "name" | "email" | "password";
  label: string;
  type: string;
  autoComplete?: string;
  placeholder?: string;
  minLength?: number;
  hint?: string;
}

const FIELDS: FieldSpec[] = [
  { id: "empresa", label: "Nombre del negocio", type: "text", placeholder: "Bodega La Habana" },
  { id: "name", label: "Tu nombre", type: "text", placeholder: "Ana" },
  { id: "email", label: "Correo electrónico", type: "email", autoComplete: "email" },
  {
    id: "password",
    label: "Contraseña",
    type: "password",
    autoComplete: "new-password",
    minLength: 8,
    hint: "Mínimo 8 caracteres.",
  },
];

type Values = Record<FieldSpec["id"] | "password_confirmation", string>;

const EMPTY: Values = { empresa: "", name: "", email: "", password: "", password_confirmation: "" };

export function RegisterPage() {
  const { register } = useSession();
  const [values, setValues] = useState<Values>(EMPTY);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [fieldErrors, setFieldErrors] = useState<FieldErrors>({});
  const mismatch =
    values.password_confirmation !== "" && values.password_confirmation !== values.password;

  function set(id: keyof Values, value: string) {
    setValues((current) => ({ ...current, [id]: value }));
  }

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (mismatch) return;
    setMessage(null);
    const own = fieldProblems({
      ...Object.fromEntries(
        FIELDS.map((field) => [field.id, { ...field, value: values[field.id], required: true }]),
      ),
      password_confirmation: {
        value: values.password_confirmation,
        type: "password",
        required: true,
      },
    });
    setFieldErrors(own);
    if (Object.keys(own).length > 0) return;
    setBusy(true);
    try {
      await register({
        empresa: values.empresa.trim(),
        name: values.name.trim(),
        email: values.email.trim(),
        password: values.password,
        password_confirmation: values.password_confirmation,
      });
    } catch (error) {
      const fields = fieldErrorsOf(error);
      if (fields) setFieldErrors(fields);
      else if (isApiError(error)) setMessage(failureText(error));
      else toast.error("No se pudo crear el negocio. Verifica tu conexión.");
    } finally {
      setBusy(false);
    }
  }

  return (
    <AuthLayout
      icon={Store}
      title="Crea tu negocio"
      subtitle="Tu empresa, tus almacenes y tu catálogo"
    >
      <form className="space-y-4" onSubmit={(event) => void submit(event)} noValidate>
        <FormMessage message={message} />
        {FIELDS.map((field) => (
          <div key={field.id} className="space-y-2">
            <Label htmlFor={field.id}>{field.label}</Label>
            <Input
              id={field.id}
              type={field.type}
              autoComplete={field.autoComplete}
              placeholder={field.placeholder}
              minLength={field.minLength}
              required
              disabled={busy}
              value={values[field.id]}
              aria-invalid={fieldErrors[field.id]?.length ? true : undefined}
              onChange={(event) => set(field.id, event.target.value)}
            />
            {field.hint ? <p className="text-xs text-muted-foreground">{field.hint}</p> : null}
            <FieldError messages={fieldErrors[field.id]} />
          </div>
        ))}
        <div className="space-y-2">
          <Label htmlFor="password_confirmation">Repite la contraseña</Label>
          <Input
            id="password_confirmation"
            type="password"
            autoComplete="new-password"
            required
            disabled={busy}
            value={values.password_confirmation}
            aria-invalid={mismatch || fieldErrors.password_confirmation?.length ? true : undefined}
            onChange={(event) => set("password_confirmation", event.target.value)}
          />
          <FieldError messages={fieldErrors.password_confirmation} />
          {mismatch ? (
            <p role="alert" className="text-sm text-destructive">
              Las contraseñas no coinciden.
            </p>
          ) : null}
        </div>
        <SubmitButton
          className="w-full"
          pending={busy}
          pendingText="Creando negocio…"
          disabled={mismatch}
        >
          Crear negocio
        </SubmitButton>
        <p className="text-center text-sm">
          <Link to="/login" className="text-primary underline-offset-4 hover:underline">
            ¿Ya tienes cuenta? Inicia sesión
          </Link>
        </p>
      </form>
    </AuthLayout>
  );
}
