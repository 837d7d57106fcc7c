import { useState } from "react";
import { Loader2, RefreshCw } from "lucide-react";
import { messageOf, reviewOntology } from "../../api";
import { CommitInput, CommitTextArea, SettingsCard } from "./SettingsCard";
import { SwitchTile } from "./SettingsSwitch";
import { useSettingsPage } from "../hooks";
import { categoryWeightOf, shownDocumentForms, splitKeywordTerms, toggleOf } from "../rules";

const titleCase = (text: string) => text.replace(/\b\p{L}/gu, (letter) => letter.toUpperCase());
const spaced = (text: string) => text.replaceAll("_", " ");
const termsOf = (terms: unknown): string[] => (Array.isArray(terms) ? terms.map(String) : []);

export function ClassificationSection() {
  const { settings, save, reload, reads } = useSettingsPage();
  const classification = settings.classification;
  const [reviewLine, setReviewLine] = useState<string | null>(null);
  const [reviewing, setReviewing] = useState(false);

  const runOntologyReview = async () => {
    setReviewing(true);
    setReviewLine(null);
    try {
      const result = await reviewOntology("settings");
      setReviewLine(
        `Reviewed ${result.reviewed} item(s); updated ${result.changed}; inferred meaning on ${result.meaning_changed ?? 0}.`,
      );
      reload();
      await reads.refreshContinuityStatus();
    } catch (failure) {
      setReviewLine(messageOf(failure));
    } finally {
      setReviewing(false);
    }
  };

  const ruleKeys = Object.keys(classification.keyword_rules).sort((a, b) => a.localeCompare(b));

  return (
    <SettingsCard
      title="Classification & Ontology"
      description="Shared rules applied after every model response so local, edge, and cloud providers sort files the same way."
      actions={
        <button type="button" className="btn-primary" disabled={reviewing} onClick={() => void runOntologyReview()}>
          {reviewing ? (
            <Loader2 aria-hidden className="h-3.5 w-3.5 animate-spin" />
          ) : (
            <RefreshCw aria-hidden className="h-3.5 w-3.5" />
          )}
          Review now
        </button>
      }
    >
      <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
        <SwitchTile
          label="Enforce form-based corrections"
          hint="Prevents whitepapers, legal filings, and reports from drifting into tone-based categories."
          checked={classification.enable_deterministic_overrides}
          onToggle={() => void save(toggleOf("classification", "enable_deterministic_overrides"))}
        />
        <SwitchTile
          label="Review during rebuilds"
          hint="Rechecks sidecars and relationship mapping when the index is rebuilt."
          checked={classification.periodic_review_enabled}
          onToggle={() => void save(toggleOf("classification", "periodic_review_enabled"))}
        />
      </div>
      <label className="block">
        <span className="label">Classifier guidance</span>
        <CommitTextArea
          className="input min-h-24 resize-y"
          initial={classification.category_guidance}
          placeholder="Example: Whitepapers belong under documents unless they are external reference material."
          onCommit={(text) => void save({ classification: { category_guidance: text } })}
        />
      </label>
      <div>
        <span className="label">Category weights</span>
        <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
          {settings.categories.map((category) => (
            <label key={category} className="block rounded-lg border border-zinc-800 p-2">
              <span className="mb-1 block text-xs text-[var(--vlm-text)]">{titleCase(category)}</span>
              <CommitInput
                type="number"
                step={0.05}
                min={0}
                initial={String(classification.category_weights[category] ?? 1)}
                onCommit={(text) =>
                  void save({ classification: { category_weights: { [category]: categoryWeightOf(text) } } })
                }
              />
            </label>
          ))}
        </div>
      </div>
      <div className="grid grid-cols-1 gap-3 md:grid-cols-3">
        {shownDocumentForms.map((form) => (
          <label key={form} className="block rounded-lg border border-zinc-800 p-2">
            <span className="mb-1 block text-xs text-[var(--vlm-text)]">{spaced(form)}</span>
            <select
              className="input"
              value={classification.form_category_defaults[form] ?? "documents"}
              onChange={(event) =>
                void save({ classification: { form_category_defaults: { [form]: event.target.value } } })
              }
            >
              {settings.categories.map((category) => (
                <option key={category} value={category}>
                  {category}
                </option>
              ))}
            </select>
          </label>
        ))}
      </div>
      <div>
        <span className="label">Keyword rules</span>
        <p className="mb-2 text-xs text-[var(--vlm-text-muted)]">
          Comma or newline separated. Legal filing is now evidence-gated: a filing term must appear with court, docket,
          or case context.
        </p>
        <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
          {ruleKeys.map((rule) => (
            <label key={rule} className="block rounded-lg border border-zinc-800 p-2">
              <span className="mb-1 block text-xs text-[var(--vlm-text)]">{spaced(rule)}</span>
              <CommitTextArea
                className="input min-h-20 resize-y font-mono"
                initial={termsOf(classification.keyword_rules[rule]).join(", ")}
                onCommit={(text) =>
                  void save({ classification: { keyword_rules: { [rule]: splitKeywordTerms(text) } } })
                }
              />
            </label>
          ))}
        </div>
      </div>
      <div className="rounded-lg border border-zinc-800 px-3 py-2 text-xs text-[var(--vlm-text-muted)]">
        Ontology {classification.ontology_version}. Last review: {classification.last_review_at || "not run yet"}.
        {reviewLine ? <span className="ml-2 text-[var(--vlm-primary)]">{reviewLine}</span> : null}
      </div>
    </SettingsCard>
  );
}
