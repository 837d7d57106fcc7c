// Text files for the map pages' browser tests: four each in the law, finance and arts domains.
import type { SeedFile } from "./harness";

const DOMAINS: Record<string, string[]> = {
  law: [
    "Court filing: the plaintiff and the defendant met with counsel; the attorney cited the statute and the court set a docket date.",
    "Affidavit for the court: the attorney for the plaintiff lists the clause on liability and the statute of the jurisdiction.",
    "Litigation memo: counsel for the respondent, the petitioner's attorney and the court's verdict on the subpoena.",
    "Docket notes: the court heard the plaintiff, the defendant and counsel on the liability clause.",
  ],
  finance: [
    "Quarterly invoice summary: tax, budget, revenue and every payment and expense for the bank.",
    "Budget plan: revenue, expenses, tax and the loan interest for the fiscal year, with the bank balance.",
    "Salary and accounting ledger: payment dates, invoice numbers, tax due and the budget balance.",
    "Investment review: interest, profit, revenue and the loan balance at the bank for this fiscal year.",
  ],
  arts: [
    "A poem and a story about painting: music, film and photography in the gallery, a creative design.",
    "Novel draft: a story with illustration, a poem in the album, and art for the gallery.",
    "Photography notes: film, painting, design and music for a creative art exhibition in the gallery.",
    "Album liner: music and a poem, the story of the illustration and the painting on the cover art.",
  ],
};

const TITLES: Record<string, string[]> = {
  law: ["court filing", "affidavit", "litigation memo", "docket notes"],
  finance: ["invoice summary", "budget plan", "salary ledger", "investment review"],
  arts: ["poem and story", "novel draft", "photography notes", "album liner"],
};

export const ATLAS_SEEDS: SeedFile[] = Object.entries(DOMAINS).flatMap(([domain, texts]) =>
  texts.map((text, index) => ({
    name: `${TITLES[domain][index].replaceAll(" ", "-")}.txt`,
    content: `${TITLES[domain][index]}\n\n${text}\n`,
  })),
);
