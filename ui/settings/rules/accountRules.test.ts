import { normalizeSettings } from "../../api";
import { windowsUserText } from "./accountRules";

describe("windowsUserText", () => {
  const account = normalizeSettings({}).account;
  it.each<[object, string]>([
    [{}, "Not bound yet"],
    [{ os_account_bound: true, os_username: "ada", os_user_domain: "" }, "ada"],
    [{ os_account_bound: true, os_username: "ada", os_user_domain: "HOME" }, "HOME\\ada"],
  ])("%j reads %j", (change, text) => {
    expect(windowsUserText({ ...account, ...change })).toBe(text);
  });
});
