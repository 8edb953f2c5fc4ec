import { createFormControl, type UseFormReturn } from "react-hook-form";
import { describe, expect, it } from "vitest";
import { showSaveFailure } from "./form";

interface UnitValues {
  name: string;
  factor: string;
}

const SOURCES = { name: ["name", "nombre"], factor: ["factor"] };

const apiError = (status: number, message: string, validationErrors?: object) => ({
  name: "ApiError",
  status,
  message,
  validationErrors,
});

// A form the user has typed into, whose save is refused with `error`.
async function refusedSave(error: unknown) {
  const form = createFormControl<UnitValues>({ defaultValues: { name: "Caja", factor: "1" } });
  // As once the form is drawn: until then its values read as the defaults.
  form.control._state.mount = true;
  form.register("name");
  form.register("factor");
  form.setValue("name", "Caja grande");
  form.setValue("factor", "12");
  const asForm = form as unknown as UseFormReturn<UnitValues>;
  await form.handleSubmit(async () => {
    try {
      await Promise.reject(error);
    } catch (refusal) {
      showSaveFailure(asForm, refusal, SOURCES);
    }
  })();
  const errors = form.control._formState.errors;
  return {
    values: form.getValues(),
    name: errors.name?.message,
    factor: errors.factor?.message,
    line: errors.root?.server?.message,
  };
}

describe("a refused save", () => {
  it.each([
    {
      refusal: "a 422 about the form's fields",
      error: apiError(422, "Datos no válidos.", {
        nombre: ["Ya existe una unidad con ese nombre."],
      }),
      shown: { name: "Ya existe una unidad con ese nombre.", factor: undefined, line: undefined },
    },
    {
      refusal: "a 422 about a field the form lacks",
      error: apiError(422, "La empresa no admite más unidades.", { empresa: ["Límite."] }),
      shown: { name: undefined, factor: undefined, line: "La empresa no admite más unidades." },
    },
    {
      refusal: "a server that cannot be reached",
      error: apiError(0, "No se pudo conectar con el servidor."),
      shown: { name: undefined, factor: undefined, line: "No se pudo conectar con el servidor." },
    },
    {
      refusal: "a fault",
      error: new TypeError("x is undefined"),
      shown: { name: undefined, factor: undefined, line: "Ocurrió un error." },
    },
  ])("keeps the values typed and shows $refusal where it belongs", async ({ error, shown }) => {
    const after = await refusedSave(error);
    expect(after.values).toEqual({ name: "Caja grande", factor: "12" });
    expect({ name: after.name, factor: after.factor, line: after.line }).toEqual(shown);
  });
});
