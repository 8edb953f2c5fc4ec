// The session user carries no company name, so the shell shows this one.
export const COMPANY_LABEL = "Empresa";
