// A product's barcode as the form takes it: optional text of at most 64 characters; a code of
// 8, 12 or 13 digits is an EAN-8, UPC-A or EAN-13 and must carry its right check digit, so a
// mistyped code is caught before a scanner never finds it.

export const BARCODE_MAX_LENGTH = 64;

export function retailCheckDigitHolds(code: string): boolean {
  if (!/^(\d{8}|\d{12}|\d{13})$/.test(code)) return true;
  // From the right, leaving the check digit out, the digits weigh 3, 1, 3, 1 ...
  let sum = 0;
  for (let i = 0; i < code.length - 1; i++) {
    const digit = Number(code[code.length - 2 - i]);
    sum += i % 2 === 0 ? 3 * digit : digit;
  }
  return (10 - (sum % 10)) % 10 === Number(code[code.length - 1]);
}

export function barcodeProblem(text: string): string | null {
  const code = text.trim();
  if ([...code].length > BARCODE_MAX_LENGTH) {
    return `El código de barras admite como máximo ${BARCODE_MAX_LENGTH} caracteres.`;
  }
  if (!retailCheckDigitHolds(code)) {
    return "El código de barras no es válido: su dígito de control no cuadra.";
  }
  return null;
}
