// The kit's default mark before a mark component is installed: a round dot in the primary
// colour with a small inner dot in the foreground colour.
import type { MarkProps } from "./MarkProvider";

export function StubMark({ size = 40 }: Partial<MarkProps>) {
  const inner = Math.max(4, Math.round(size * 0.22));
  return (
    <span
      aria-hidden="true"
      className="amp-stub-mark"
      data-amp-stub-mark=""
      style={{
        width: size,
        height: size,
        borderRadius: "50%",
        background: "var(--amp-primary, #ffd200)",
        display: "inline-flex",
        alignItems: "center",
        justifyContent: "center",
        flex: "none",
      }}
    >
      <span
        style={{
          width: inner,
          height: inner,
          borderRadius: "50%",
          background: "var(--amp-foreground, #1a1a1a)",
        }}
      />
    </span>
  );
}
