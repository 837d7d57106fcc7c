import { TitlePlaces, compareTitles } from "./rankingTitles";

const sign = (value: number) => Math.sign(value) || 0;

/** Every pair of places must stand as the collator orders the two titles. */
function expectCollationOrder(titles: readonly string[], places: Float64Array) {
  for (let i = 0; i < titles.length; i += 1) {
    for (let j = 0; j < titles.length; j += 1) {
      expect([titles[i], titles[j], sign(places[i] - places[j])]).toEqual([
        titles[i],
        titles[j],
        sign(compareTitles(titles[i], titles[j])),
      ]);
    }
  }
}

describe("TitlePlaces", () => {
  it("gives titles the collator holds equal one place, in natural order", () => {
    const titles = ["item 10", "Item 9", "item 9", "Éclair", "eclair", "", "b", "a"];
    const places = new TitlePlaces().placesOf(titles);
    expectCollationOrder(titles, places);
    expect(places[1]).toBe(places[2]);
    expect(places[1]).toBeLessThan(places[0]);
    expect(places[3]).toBe(places[4]);
  });

  it("keeps the order right as later lists bring new titles, and repeats none", () => {
    const titlePlaces = new TitlePlaces();
    const first = ["delta", "bravo", "foxtrot 2", "Bravo"];
    expectCollationOrder(first, titlePlaces.placesOf(first));
    const later = ["alpha", "foxtrot 10", "bravo", "echo", "zulu", "charlie", "foxtrot 2"];
    expectCollationOrder(later, titlePlaces.placesOf(later));
    const all = [...first, ...later];
    expectCollationOrder(all, titlePlaces.placesOf(all));
    expect(titlePlaces.size).toBe(new Set(all).size);
  });

  it("starts afresh once the kept titles outgrow the asked ones by the spare", () => {
    const titlePlaces = new TitlePlaces(3);
    titlePlaces.placesOf(["a", "b", "c", "d", "e"]);
    expect(titlePlaces.size).toBe(5);
    titlePlaces.placesOf(["b", "x"]);
    expect(titlePlaces.size).toBe(6);
    const places = titlePlaces.placesOf(["y", "a"]);
    expect(titlePlaces.size).toBe(2);
    expectCollationOrder(["y", "a"], places);
  });
});
