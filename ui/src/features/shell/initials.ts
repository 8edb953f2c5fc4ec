// The first letters of the first two words of a name, in upper case.
export function initials(name: string): string {
  return name
    .split(" ")
    .filter((part) => part !== "")
    .map((part) => part[0])
    .slice(0, 2)
    .join("")
    .toUpperCase();
}
