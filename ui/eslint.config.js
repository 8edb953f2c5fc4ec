import { readdirSync } from "node:fs";
import tsParser from "@typescript-eslint/parser";
import { createTypeScriptImportResolver } from "eslint-import-resolver-typescript";
import { importX } from "eslint-plugin-import-x";

// Only the boundaries between the screens' folders are checked here; formatting is prettier's.
// A feature imports lib/ and components/, never another feature: what two features share moves
// down, so a screen can change without reaching into another. Shared code never reaches up.
const features = readdirSync(new URL("./src/features", import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);

const featureZones = features.map((feature) => ({
  target: `./src/features/${feature}`,
  from: "./src/features",
  except: [`./${feature}`],
  message: "A feature never imports another: move what they share to lib/ or components/.",
}));

const sharedZone = {
  target: ["./src/lib", "./src/components"],
  from: ["./src/features", "./src/app"],
  message: "lib/ and components/ never import a screen or the app.",
};

export default [
  { ignores: ["dist/", "node_modules/"] },
  {
    files: ["src/**/*.{ts,tsx}"],
    languageOptions: { parser: tsParser, parserOptions: { ecmaFeatures: { jsx: true } } },
    plugins: { "import-x": importX },
    settings: {
      "import-x/resolver-next": [
        createTypeScriptImportResolver({ project: "./tsconfig.app.json" }),
      ],
    },
    rules: {
      "import-x/no-restricted-paths": [
        "error",
        { basePath: import.meta.dirname, zones: [...featureZones, sharedZone] },
      ],
    },
  },
];
