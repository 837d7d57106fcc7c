// The frame of one Settings card and the small field pieces the cards share.
import { useState, type ReactNode, type TextareaHTMLAttributes, type InputHTMLAttributes } from "react";

export interface SettingsCardProps {
  title: string;
  description?: ReactNode;
  /** Controls at the right of the header. */
  actions?: ReactNode;
  children?: ReactNode;
  /** The card's label for tests and assistive technology; the title by default. */
  label?: string;
}

export function SettingsCard({ title, description, actions, children, label }: SettingsCardProps) {
  return (
    <section aria-label={label ?? title} className="card p-6">
      <div className="flex items-start justify-between gap-4">
        <div className="min-w-0">
          <h2 className="section-title">{title}</h2>
          {description ? <p className="-mt-1 text-sm text-[var(--vlm-text-muted)]">{description}</p> : null}
        </div>
        {actions ? <div className="flex shrink-0 items-center gap-2">{actions}</div> : null}
      </div>
      {children ? <div className="mt-4 space-y-4">{children}</div> : null}
    </section>
  );
}

export function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="block">
      <span className="label">{label}</span>
      {children}
    </label>
  );
}

type CommitProps = { initial: string; onCommit: (text: string) => void };

/**
 * A text or number field that takes its value once, when first shown, then keeps what the user
 * types; each loss of focus hands its text on, changed or not.
 */
export function CommitInput({
  initial,
  onCommit,
  ...rest
}: CommitProps & Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "defaultValue" | "onBlur">) {
  const [text, setText] = useState(initial);
  return (
    <input
      className="input"
      {...rest}
      value={text}
      onChange={(event) => setText(event.target.value)}
      onBlur={() => onCommit(text)}
    />
  );
}

export function CommitTextArea({
  initial,
  onCommit,
  ...rest
}: CommitProps & Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, "value" | "defaultValue" | "onBlur">) {
  const [text, setText] = useState(initial);
  return (
    <textarea
      className="input resize-y"
      {...rest}
      value={text}
      onChange={(event) => setText(event.target.value)}
      onBlur={() => onCommit(text)}
    />
  );
}

/** A select that shows the stored value and hands on each new choice. */
export function ChoiceSelect({
  value,
  options,
  onChoose,
  label,
}: {
  value: string;
  options: readonly { value: string; label: string }[];
  onChoose: (value: string) => void;
  label: string;
}) {
  return (
    <Field label={label}>
      <select className="input" value={value} onChange={(event) => onChoose(event.target.value)}>
        {options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
    </Field>
  );
}
