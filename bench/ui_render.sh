#!/usr/bin/env bash
# Note rendering benchmark: NoteBody on a typical 5 KB note against plain react-markdown.
set -euo pipefail
cd "$(dirname "$0")/.."
npx vitest run --config bench/vitest.bench.config.ts bench/ui_render.bench.tsx
