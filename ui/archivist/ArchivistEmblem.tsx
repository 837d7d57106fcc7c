// The Archivist's drawn emblem. Its cyan shades are written as colours, not as the style
// framework's classes, so the primary-colour re-tint leaves them alone.
import type { CSSProperties } from "react";

export type EmblemSize = "sm" | "md" | "lg";

export const EMBLEM_SIDES: Record<EmblemSize, string> = { sm: "2.25rem", md: "3.5rem", lg: "6rem" };

const CYAN_100 = "#cefafe";
const CYAN_200_AT_70 = "rgb(162 244 253 / 0.7)";
const mix = (colour: string, percent: number) => `color-mix(in srgb, var(${colour}) ${percent}%, transparent)`;

function squareStyle(size: EmblemSize, active: boolean): CSSProperties {
  const inner = `inset 0 0 18px rgb(255 255 255 / ${active ? 0.08 : 0.06})`;
  return {
    width: EMBLEM_SIDES[size],
    height: EMBLEM_SIDES[size],
    borderRadius: "30%",
    border: `1px solid ${mix("--vlm-tertiary", 42)}`,
    background: [
      `radial-gradient(circle at 50% 42%, ${mix("--vlm-tertiary", 34)}, transparent 38%)`,
      `linear-gradient(135deg, ${mix("--vlm-primary", 22)}, ${mix("--vlm-accent", 18)})`,
    ].join(", "),
    boxShadow: active ? `0 0 34px ${mix("--vlm-tertiary", 34)}, ${inner}` : inner,
  };
}

const centred: CSSProperties = {
  position: "absolute",
  left: "50%",
  top: "50%",
  transform: "translate(-50%, -50%)",
};

const LAYERS: CSSProperties[] = [
  { position: "absolute", inset: "18%", borderRadius: "9999px", border: "1px solid rgb(255 255 255 / 0.15)" },
  {
    ...centred,
    width: "1px",
    height: "72%",
    background: `linear-gradient(to bottom, transparent, ${CYAN_200_AT_70}, transparent)`,
  },
  {
    ...centred,
    width: "72%",
    height: "1px",
    background: `linear-gradient(to right, transparent, ${CYAN_200_AT_70}, transparent)`,
  },
  {
    ...centred,
    width: "42%",
    height: "42%",
    transform: "translate(-50%, -50%) rotate(45deg)",
    borderRadius: "28%",
    border: "1px solid rgb(255 255 255 / 0.3)",
  },
  {
    ...centred,
    width: "18%",
    height: "18%",
    borderRadius: "9999px",
    background: CYAN_100,
    boxShadow: "0 0 18px rgb(125 211 252 / 0.8)",
  },
  {
    position: "absolute",
    left: "50%",
    bottom: "16%",
    width: "48%",
    height: "12%",
    transform: "translateX(-50%)",
    borderRadius: "9999px",
    border: "1px solid rgb(206 250 254 / 0.4)",
  },
];

export interface ArchivistEmblemProps {
  size?: EmblemSize;
  active?: boolean;
}

export function ArchivistEmblem({ size = "md", active = false }: ArchivistEmblemProps) {
  return (
    <span
      aria-hidden="true"
      data-emblem-size={size}
      data-active={active ? "true" : "false"}
      className="relative inline-block shrink-0"
      style={squareStyle(size, active)}
    >
      {LAYERS.map((style, index) => (
        <span key={index} style={style} />
      ))}
    </span>
  );
}
