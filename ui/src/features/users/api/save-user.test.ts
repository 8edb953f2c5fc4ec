import { describe, expect, it } from "vitest";
import { userBody, type UserValues } from "./save-user";

const seller: UserValues = {
  name: "Luis",
  email: "luis@example.com",
  password: "",
  role: "ventas",
  warehouseId: "7",
};

describe("userBody", () => {
  it.each([
    ["a seller with a warehouse", seller, { rol: "vendedor", warehouse_id: 7 }],
    [
      "an administrator drops a warehouse chosen before",
      { ...seller, role: "administrador" as const },
      { rol: "admin", warehouse_id: null },
    ],
    ["a new password is sent", { ...seller, password: "secreto123" }, { password: "secreto123" }],
  ])("%s", (_, values, expected) => {
    expect(userBody(values)).toMatchObject(expected);
  });

  it("an empty password sends no password field", () => {
    expect(userBody(seller)).not.toHaveProperty("password");
  });
});
