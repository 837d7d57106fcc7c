import { Plus, Save } from "lucide-react";
import type { ReactNode } from "react";
import {
  EMOTIONAL_VALENCES,
  ENTITY_TYPES,
  FUNCTIONAL_ROLES,
  RELEVANCE_HORIZONS,
  SIGNIFICANCE_STATES,
  type MeaningRecord,
} from "../api";
import { entityLedgerLine, spaced, type EntityDraft, type MetadataDraft, type SectionOpen } from "./corrections";

export interface CorrectionSectionsProps {
  categories: readonly string[];
  metadataDraft: MetadataDraft;
  onMetadataDraftChange: (draft: MetadataDraft) => void;
  meaningDraft: MeaningRecord;
  onMeaningDraftChange: (draft: MeaningRecord) => void;
  entityDraft: EntityDraft;
  onEntityDraftChange: (draft: EntityDraft) => void;
  sectionOpen: SectionOpen;
  onToggleSection: (section: keyof SectionOpen) => void;
  editMessage: string | null;
  entityCount: number;
  onSave: () => void;
  onCreateAndLink: () => void;
}

const Chip = ({ children, tone = "grey" }: { children: ReactNode; tone?: "grey" | "cyan" }) => (
  <span
    className={`rounded-full border px-2 py-0.5 text-[11px] ${
      tone === "cyan" ? "border-cyan-500/40 bg-cyan-500/10 text-cyan-200" : "border-zinc-700 bg-zinc-900 text-zinc-400"
    }`}
  >
    {children}
  </span>
);

function Section(props: {
  title: string;
  explanation: string;
  open: boolean;
  onToggle: () => void;
  extra?: ReactNode;
  children: ReactNode;
  footer?: ReactNode;
}) {
  return (
    <section aria-label={props.title} className="rounded-xl border border-zinc-800 bg-zinc-900/60 p-4">
      <header className="mb-3 flex items-start justify-between gap-3">
        <div className="min-w-0">
          <h3 className="text-sm font-semibold text-zinc-100">{props.title}</h3>
          <p className="text-xs text-zinc-500">{props.explanation}</p>
        </div>
        <div className="flex shrink-0 items-center gap-2">
          {props.extra}
          <button
            type="button"
            className="btn-ghost px-2.5 py-1 text-xs"
            onClick={props.onToggle}
            aria-expanded={props.open}
          >
            {props.open ? "Collapse" : "Edit"}
          </button>
        </div>
      </header>
      {props.children}
      {props.footer}
    </section>
  );
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="block min-w-0">
      <span className="label">{label}</span>
      {children}
    </label>
  );
}

function Choice({
  label,
  value,
  values,
  showValue,
  onChange,
}: {
  label: string;
  value: string;
  values: readonly string[];
  showValue?: boolean;
  onChange: (value: string) => void;
}) {
  // A value outside the list stays in the draft and shows as one more option.
  const options = values.includes(value) ? values : [...values, value];
  return (
    <Field label={label}>
      <select className="input" value={value} onChange={(event) => onChange(event.target.value)}>
        {options.map((option) => (
          <option key={option} value={option}>
            {showValue ? option : spaced(option)}
          </option>
        ))}
      </select>
    </Field>
  );
}

const chipsOf = (values: readonly (string | null | undefined)[]) =>
  values.filter((value): value is string => typeof value === "string" && value !== "").map(spaced);

const text = (value: unknown) => (typeof value === "string" ? value : "");
const linksOf = (meaning: MeaningRecord) => (Array.isArray(meaning.linked_entities) ? meaning.linked_entities : []);

function ClassificationCorrection(props: CorrectionSectionsProps) {
  const { metadataDraft: metadata, sectionOpen } = props;
  const setMetadata = (patch: Partial<MetadataDraft>) => props.onMetadataDraftChange({ ...metadata, ...patch });
  return (
    <Section
      title="Classification"
      explanation="Adjust the sidecar metadata when the ontology needs a human correction."
      open={sectionOpen.classification}
      onToggle={() => props.onToggleSection("classification")}
      extra={
        <button type="button" className="btn-primary px-2.5 py-1 text-xs" onClick={props.onSave}>
          <Save aria-hidden className="h-3.5 w-3.5" />
          Save
        </button>
      }
      footer={
        props.editMessage ? (
          <p role="status" className="mt-3 text-xs text-cyan-300">
            {props.editMessage}
          </p>
        ) : null
      }
    >
      {sectionOpen.classification ? (
        <div className="grid gap-3 sm:grid-cols-2">
          <Choice
            label="Category"
            value={metadata.category}
            values={props.categories}
            showValue
            onChange={(category) => setMetadata({ category })}
          />
          <Field label="Document form">
            <input
              className="input"
              placeholder="whitepaper"
              value={metadata.document_form}
              onChange={(event) => setMetadata({ document_form: event.target.value })}
            />
          </Field>
          <Field label="Storage context">
            <input
              className="input"
              placeholder="cognitive-whitepapers"
              value={metadata.storage_context}
              onChange={(event) => setMetadata({ storage_context: event.target.value })}
            />
          </Field>
          <Field label="Tags">
            <input
              className="input"
              placeholder="whitepaper, cognition"
              value={metadata.tags}
              onChange={(event) => setMetadata({ tags: event.target.value })}
            />
          </Field>
        </div>
      ) : (
        <div className="flex flex-wrap gap-1.5">
          {chipsOf([metadata.category, metadata.document_form, metadata.storage_context]).map((chip, index) => (
            <Chip key={`${index}-${chip}`}>{chip}</Chip>
          ))}
        </div>
      )}
    </Section>
  );
}

function MeaningCorrection(props: CorrectionSectionsProps) {
  const { meaningDraft: meaning, sectionOpen } = props;
  const setMeaning = (patch: Partial<MeaningRecord>) => props.onMeaningDraftChange({ ...meaning, ...patch });
  const links = linksOf(meaning);
  return (
    <Section
      title="Meaning"
      explanation="Local user-weighted context. This saves to the VELM0.RA sidecar, not the original file."
      open={sectionOpen.meaning}
      onToggle={() => props.onToggleSection("meaning")}
      extra={
        <Chip tone={meaning.user_confirmed ? "cyan" : "grey"}>
          {meaning.user_confirmed ? "confirmed" : "local inference"}
        </Chip>
      }
    >
      {sectionOpen.meaning ? (
        <div className="space-y-3">
          <div className="grid gap-3 sm:grid-cols-2">
            <Choice
              label="Significance"
              value={text(meaning.significance_state)}
              values={SIGNIFICANCE_STATES}
              showValue
              onChange={(significance_state) => setMeaning({ significance_state })}
            />
            <Choice
              label="Functional role"
              value={text(meaning.functional_role)}
              values={FUNCTIONAL_ROLES}
              onChange={(functional_role) => setMeaning({ functional_role })}
            />
            <Choice
              label="Relevance horizon"
              value={text(meaning.relevance_horizon)}
              values={RELEVANCE_HORIZONS}
              onChange={(relevance_horizon) => setMeaning({ relevance_horizon })}
            />
            <Choice
              label="Emotional valence"
              value={text(meaning.emotional_valence)}
              values={EMOTIONAL_VALENCES}
              showValue
              onChange={(emotional_valence) => setMeaning({ emotional_valence })}
            />
          </div>
          <Field label="Emotional intensity">
            <input
              className="input"
              type="number"
              min={0}
              max={10}
              value={String(meaning.emotional_intensity ?? 0)}
              onChange={(event) => setMeaning({ emotional_intensity: Number(event.target.value) || 0 })}
            />
          </Field>
          <label className="flex items-center gap-2 text-sm text-zinc-300">
            <input
              type="checkbox"
              checked={meaning.user_confirmed === true}
              onChange={(event) => setMeaning({ user_confirmed: event.target.checked })}
            />
            User-confirm this meaning
          </label>
          <Field label="User notes">
            <textarea
              className="input min-h-20"
              placeholder="Why this matters, when to resurface it, or what role it plays."
              value={text(meaning.user_notes)}
              onChange={(event) => setMeaning({ user_notes: event.target.value })}
            />
          </Field>
          {links.length > 0 ? (
            <div>
              <span className="label">Linked entities</span>
              <div className="flex flex-wrap gap-1.5">
                {links.map((link) => (
                  <Chip key={link.entity_id} tone="cyan">
                    {link.name}
                  </Chip>
                ))}
              </div>
            </div>
          ) : null}
        </div>
      ) : (
        <div className="flex flex-wrap gap-1.5">
          {chipsOf([
            text(meaning.significance_state),
            text(meaning.functional_role),
            text(meaning.relevance_horizon),
            text(meaning.emotional_valence),
          ]).map((chip, index) => (
            <Chip key={`${index}-${chip}`}>{chip}</Chip>
          ))}
          {text(meaning.user_notes) !== "" ? <Chip tone="cyan">notes saved</Chip> : null}
        </div>
      )}
    </Section>
  );
}

function EntityCorrection(props: CorrectionSectionsProps) {
  const { entityDraft: entity, sectionOpen } = props;
  const setEntity = (patch: Partial<EntityDraft>) => props.onEntityDraftChange({ ...entity, ...patch });
  const links = linksOf(props.meaningDraft);
  return (
    <Section
      title="Entity link"
      explanation="Manual scaffolding only. No automatic recognition or external lookup is active."
      open={sectionOpen.entity}
      onToggle={() => props.onToggleSection("entity")}
    >
      {sectionOpen.entity ? (
        <>
          <div className="grid gap-3 sm:grid-cols-2">
            <Field label="Entity name">
              <input
                className="input"
                placeholder="Project, person, case, concept"
                value={entity.name}
                onChange={(event) => setEntity({ name: event.target.value })}
              />
            </Field>
            <Choice
              label="Entity type"
              value={entity.entity_type}
              values={ENTITY_TYPES}
              onChange={(entity_type) => setEntity({ entity_type })}
            />
            <Field label="Aliases">
              <input
                className="input"
                placeholder="comma separated"
                value={entity.aliases}
                onChange={(event) => setEntity({ aliases: event.target.value })}
              />
            </Field>
            <Field label="Domains">
              <input
                className="input"
                placeholder="work, research, personal"
                value={entity.domains}
                onChange={(event) => setEntity({ domains: event.target.value })}
              />
            </Field>
            <Field label="Link type">
              <input
                className="input"
                placeholder="mentions, depicts, defines"
                value={entity.link_type}
                onChange={(event) => setEntity({ link_type: event.target.value })}
              />
            </Field>
            <div className="flex items-end">
              <button
                type="button"
                className="btn-primary w-full justify-center"
                disabled={entity.name.trim() === ""}
                onClick={props.onCreateAndLink}
              >
                <Plus aria-hidden className="h-4 w-4" />
                Create and link
              </button>
            </div>
          </div>
          <p className="mt-3 text-xs text-zinc-500">{entityLedgerLine(props.entityCount)}</p>
        </>
      ) : (
        <div className="flex flex-wrap gap-1.5">
          {links.length > 0 ? (
            links.map((link) => (
              <Chip key={link.entity_id} tone="cyan">
                {link.name}
              </Chip>
            ))
          ) : (
            <Chip>no entity linked</Chip>
          )}
        </div>
      )}
    </Section>
  );
}

/** "Classification", "Meaning" and "Entity link": the user's corrections of the selected item. */
export function CorrectionSections(props: CorrectionSectionsProps) {
  return (
    <div className="space-y-3">
      <ClassificationCorrection {...props} />
      <MeaningCorrection {...props} />
      <EntityCorrection {...props} />
    </div>
  );
}
