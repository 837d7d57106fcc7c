/*
 * Decides from a document's name, its first lines and the parser that read it what kind of text it
 * is: code, configuration, a licence, a change log, a manual or a data set. detect_signature asks
 * the helpers in a fixed order and the first match wins, so telling names come before content and
 * the shape of the lines comes last. The helpers expect names already in lower case, which
 * base_name sees to. form_of then turns the kind into a form slug, and signature_category gives
 * the category for that slug.
 */
#include "document_signature.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "media_types.hpp"
#include "text_util.hpp"

namespace velmora::content {

namespace {

// The base name in lower case, without folders.
std::string base_name(std::string_view file_name) {
  // Both separators count, so "C:\docs\README" and "docs/README" both give "readme".
  const std::size_t slash = file_name.find_last_of("/\\");
  return ascii_lower(slash == std::string_view::npos ? file_name : file_name.substr(slash + 1));
}

// The lines are views into the text and hold only as long as it does. A newline at the very end
// adds no empty line: "a\n" gives just "a".
std::vector<std::string_view> first_lines(std::string_view text, std::size_t count) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size() && lines.size() < count) {
    // find gives npos on a last line without a newline; min turns that into the end of the text.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Expects the extension in lower case and without its dot. An empty result means unknown, and
// detect_signature goes on to its other signs.
std::string language_of_extension(std::string_view ext) {
  struct Entry {
    std::string_view extension;
    std::string_view language;
  };
  // The array size has to be kept in step with the list: too small does not compile, and too large
  // leaves blank entries at the end.
  static constexpr std::array<Entry, 48> kLanguages = {{
      {"c", "c"},
      {"h", "c"},
      {"cc", "c++"},
      {"cpp", "c++"},
      {"cxx", "c++"},
      {"hh", "c++"},
      {"hpp", "c++"},
      {"hxx", "c++"},
      {"py", "python"},
      {"pyw", "python"},
      {"pyi", "python"},
      {"js", "javascript"},
      {"mjs", "javascript"},
      {"cjs", "javascript"},
      {"jsx", "javascript"},
      {"ts", "typescript"},
      {"tsx", "typescript"},
      {"rs", "rust"},
      {"go", "go"},
      {"java", "java"},
      {"kt", "kotlin"},
      {"swift", "swift"},
      {"rb", "ruby"},
      {"pl", "perl"},
      {"pm", "perl"},
      {"php", "php"},
      {"sh", "shell"},
      {"bash", "shell"},
      {"zsh", "shell"},
      {"fish", "shell"},
      {"lua", "lua"},
      {"cs", "c#"},
      {"scala", "scala"},
      {"m", "objective-c"},
      {"mm", "objective-c"},
      {"r", "r"},
      {"jl", "julia"},
      {"dart", "dart"},
      {"vala", "vala"},
      {"el", "lisp"},
      {"lisp", "lisp"},
      {"clj", "clojure"},
      {"hs", "haskell"},
      {"ml", "ocaml"},
      {"css", "css"},
      {"scss", "css"},
      {"less", "css"},
      {"cmake", "cmake"},
  }};
  for (const auto& entry : kLanguages) {
    if (entry.extension == ext) return std::string(entry.language);
  }
  return {};
}

// Gives an empty string only when the line is no shebang. An interpreter that is not listed still
// gives "script", so the caller takes any file with a shebang as source code.
std::string language_of_shebang(std::string_view first) {
  if (!first.starts_with("#!")) return {};
  const std::string line = ascii_lower(first);
  // The words are searched anywhere in the line and the first listed hit wins, so "#!/usr/bin/env
  // python3" gives python whatever the version. "/sh" finds "#!/bin/sh" and " sh" finds
  // "#!/usr/bin/env sh".
  for (const auto& [word, language] :
       std::initializer_list<std::pair<std::string_view, std::string_view>>{{"python", "python"},
                                                                            {"node", "javascript"},
                                                                            {"perl", "perl"},
                                                                            {"ruby", "ruby"},
                                                                            {"bash", "shell"},
                                                                            {"/sh", "shell"},
                                                                            {"zsh", "shell"},
                                                                            {" sh", "shell"},
                                                                            {"lua", "lua"},
                                                                            {"php", "php"},
                                                                            {"tclsh", "tcl"},
                                                                            {"awk", "awk"}}) {
    if (line.find(word) != std::string::npos) return std::string(language);
  }
  return "script";
}

// Build files are known by their whole name, because an extension such as the "txt" of
// cmakelists.txt says nothing about them.
bool is_source_name(std::string_view name) {
  return one_of(name, {"makefile", "gnumakefile", "cmakelists.txt", "meson.build", "configure.ac",
                       "dockerfile", "rakefile", "gemfile", "sconstruct", "build.gradle"});
}

bool is_configuration_extension(std::string_view ext) {
  return one_of(ext, {"conf",      "cfg",       "ini",        "cnf",     "rules",  "toml",
                      "yaml",      "yml",       "properties", "service", "socket", "timer",
                      "mount",     "desktop",   "env",        "rc",      "prefs",  "editorconfig",
                      "gitconfig", "gitignore", "npmrc",      "list",    "repo"});
}

bool is_configuration_name(std::string_view name) {
  // Covers the start-up files of shells and tools without listing them.
  if (name.size() > 2 && name.front() == '.' && name.ends_with("rc")) return true;  // .bashrc
  return one_of(name, {"fstab", "hosts", "crontab", "sudoers", "environment", "profile", "inputrc",
                       "passwd", "group", "shells", "resolv.conf", "nsswitch.conf", ".gitignore",
                       ".gitattributes", ".editorconfig", ".profile", "config"});
}

bool is_licence_name(std::string_view name) {
  for (std::string_view stem : {"copying", "license", "licence", "copyright", "unlicense"}) {
    // A stem must be the whole name or be followed by a separator: "copying.lib" and "license-mit"
    // match, "licensed" does not. The equality test comes first, so the name is longer than the
    // stem when the character behind it is looked at.
    if (name == stem ||
        (name.starts_with(stem) &&
         (name[stem.size()] == '.' || name[stem.size()] == '-' || name[stem.size()] == '_'))) {
      return true;
    }
  }
  return false;
}

bool is_changelog_name(std::string_view name) {
  for (std::string_view stem : {"changelog", "changes", "news", "history", "release-notes",
                                "release_notes", "releasenotes"}) {
    // Stricter than the licence names, because these stems are everyday words: "news.txt" matches,
    // "news-today.txt" and "history_of_rome.txt" do not.
    if (name == stem || (name.starts_with(stem) && name[stem.size()] == '.')) return true;
  }
  return false;
}

// One digit from 1 to 9, then letters only: "1" and "3pm" match, "10" does not. "7z" matches too,
// which is why the caller also wants a line that opens like roff.
bool is_manual_extension(std::string_view ext) {
  return ext.size() >= 1 && ext[0] >= '1' && ext[0] <= '9' &&
         (ext.size() == 1 || std::all_of(ext.begin() + 1, ext.end(), [](char c) {
            return std::isalpha(static_cast<unsigned char>(c)) != 0;
          }));
}

// "tar (1.34+dfsg-1.2) unstable; urgency=medium", the first line of a Debian change log.
bool is_debian_changelog_line(std::string_view line) {
  // The marks are looked for in order, each search starting where the last one hit: the version's
  // bracket after the package name, its closing bracket, then the urgency. A line that starts with
  // the bracket has no package name and is refused.
  const std::size_t open = line.find(" (");
  if (open == std::string_view::npos || open == 0) return false;
  const std::size_t close = line.find(") ", open);
  return close != std::string_view::npos &&
         line.find("; urgency=", close) != std::string_view::npos;
}

// A rendered manual page: a NAME heading and a SYNOPSIS or DESCRIPTION heading at the line start,
// or a roff source.
bool reads_like_manual(const std::vector<std::string_view>& lines) {
  bool name = false;
  bool body = false;
  for (std::string_view line : lines) {
    // Either macro opens a roff page and settles the matter at once, without any headings.
    if (line.starts_with(".TH ") || line.starts_with(".Dd ")) return true;
    const std::string_view heading = trim_view(line);
    // Indented lines are passed over, so the word NAME inside a paragraph or a table does not
    // count as a heading.
    if (line.empty() || line.front() == ' ' || line.front() == '\t') continue;
    if (heading == "NAME") name = true;
    // Counts only after NAME has been seen, so a DESCRIPTION heading alone, common in other
    // documents, is not enough.
    if (name && (heading == "SYNOPSIS" || heading == "DESCRIPTION")) body = true;
  }
  return name && body;
}

// Generated documentation pages carry a bar of links to the pages around them.
bool has_navigation_bar(const std::vector<std::string_view>& lines) {
  const auto is_bar = [](std::string_view line) {
    const auto words = word_tokens(line);
    // The limit on words keeps long sentences out, where "next", "up" and "home" can turn up by
    // chance. "Prev Up Home Next" has four link words and passes.
    if (words.empty() || words.size() > 14) return false;
    std::size_t links = 0;
    for (const auto& word : words) {
      if (word == "prev" || word == "previous" || word == "next" || word == "up" ||
          word == "home" || word == "top" || word == "contents" || word == "index") {
        ++links;
      }
    }
    return links >= 3;
  };
  // Looks at up to 15 lines from each end of those given. edge never exceeds the number of lines,
  // so the index counted from the end cannot fall below zero.
  const std::size_t edge = std::min<std::size_t>(lines.size(), 15);
  for (std::size_t i = 0; i < edge; ++i) {
    if (is_bar(lines[i]) || is_bar(lines[lines.size() - 1 - i])) return true;
  }
  return false;
}

bool starts_like_licence(const std::vector<std::string_view>& lines) {
  std::size_t looked = 0;
  for (std::string_view raw : lines) {
    const std::string line = ascii_lower(trim_view(raw));
    if (line.empty()) continue;
    // Only the first six lines with text are tried, and the phrase must open the line, so a
    // document that mentions a licence further down or in mid-sentence is not taken for one.
    if (++looked > 6) break;
    for (std::string_view opening :
         {"gnu general public license", "gnu lesser general public license",
          "gnu library general public license", "gnu affero general public license",
          "apache license", "mozilla public license", "the mit license", "mit license",
          "permission is hereby granted, free of charge", "eclipse public license",
          "the artistic license", "creative commons", "bsd 3-clause license",
          "bsd 2-clause license", "isc license", "this is free and unencumbered software"}) {
      if (line.starts_with(opening)) return true;
    }
  }
  return false;
}

bool is_code_line(std::string_view line) {
  const std::string_view t = trim_view(line);
  if (t.empty()) return false;
  for (std::string_view opening :
       {"#include", "#define",   "#if",     "#endif",   "import ",  "from ", "def ",
        "class ",   "function ", "return ", "const ",   "let ",     "var ",  "public ",
        "private ", "static ",   "struct ", "typedef ", "package ", "use ",  "fn ",
        "func ",    "}",         "{",       "//",       "/*",       "*/",    "elif ",
        "else:",    "if (",      "for (",   "while (",  "switch ("}) {
    if (t.starts_with(opening)) return true;
  }
  // t is not empty here, so back() is valid.
  const char last = t.back();
  // Beyond line endings common to many languages, this accepts "if x:" and a call whose result is
  // assigned, such as "x = f(a)". Plain text in brackets fails for want of the " = ".
  return last == ';' || last == '{' || last == '}' || (last == ':' && t.starts_with("if ")) ||
         (t.find(" = ") != std::string_view::npos && t.find("(") != std::string_view::npos &&
          last == ')');
}

bool is_comment_line(std::string_view line) {
  const std::string_view t = trim_view(line);
  return t.starts_with("#") || t.starts_with(";") || t.starts_with("//");
}

// "key = value", "key: value", "[section]", "key value" with a short key.
bool is_setting_line(std::string_view line) {
  const std::string_view t = trim_view(line);
  if (t.empty()) return false;
  // A section heading such as "[Unit]" has no key to check.
  if (t.front() == '[' && t.back() == ']') return true;
  // The key ends at the first "=", ":" or blank, so "listen 80" has the key "listen". The test is
  // loose by itself: "The cat sat" passes with the key "The". detect_signature therefore also
  // wants few sentences and at least one comment line.
  const std::size_t mark = t.find_first_of("=: \t");
  if (mark == std::string_view::npos || mark == 0 || mark > 40) return false;
  const std::string_view key = t.substr(0, mark);
  return std::all_of(key.begin(), key.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' || c == '.' ||
           c == '*' || c == '@' || c == '/';
  });
}

// Counts over the lines with text. A comment line is counted as a comment and nothing else, while
// one line may add to code, settings and sentences at once, so those three can sum to more than
// the lines.
struct LineShares {
  std::size_t lines = 0;
  std::size_t code = 0;
  std::size_t comments = 0;
  std::size_t settings = 0;
  std::size_t sentences = 0;
};

LineShares count_shapes(const std::vector<std::string_view>& lines) {
  LineShares shares;
  for (std::string_view line : lines) {
    const std::string_view t = trim_view(line);
    if (t.empty()) continue;
    ++shares.lines;
    if (is_comment_line(t)) {
      ++shares.comments;
      continue;
    }
    if (is_code_line(t)) ++shares.code;
    if (is_setting_line(t)) ++shares.settings;
    // Six words are needed besides the end mark, so "Done." or a short label with a dot is no
    // sentence.
    if ((t.back() == '.' || t.back() == '?' || t.back() == '!') && word_tokens(t).size() >= 6)
      ++shares.sentences;
  }
  return shares;
}

}  // namespace

bool is_licence_line(std::string_view raw) {
  const std::string line = ascii_lower(trim_view(raw));
  if (line.empty()) return false;
  for (std::string_view opening : {"copyright", "(c)", "\xC2\xA9", "format: http", "upstream-name:",
                                   "upstream-contact:", "files:", "license:", "licence:"}) {
    if (line.starts_with(opening)) return true;
  }
  for (std::string_view phrase : {"license",
                                  "licence",
                                  "licensed",
                                  "copyright",
                                  "spdx-license-identifier",
                                  "all rights reserved",
                                  "licensed under",
                                  "license, version",
                                  "permission is hereby granted",
                                  "is free software",
                                  "under the same terms as",
                                  "this library is free software",
                                  "this file is free software",
                                  "without any warranty",
                                  "general public license",
                                  "free software foundation",
                                  "merchantability",
                                  "fitness for a particular purpose",
                                  "you should have received a copy",
                                  "along with this program",
                                  "along with this library",
                                  "at your option) any later version",
                                  "redistribution and use",
                                  "the above copyright notice",
                                  "you may not use this file",
                                  "distributed under the",
                                  "distributed in the hope",
                                  "this file is part of",
                                  "see the file copying",
                                  "terms of the gnu",
                                  "under the terms of",
                                  "copyright-format",
                                  "packaging-manuals",
                                  "mozilla public license",
                                  "apache license",
                                  "mit license",
                                  "bsd license",
                                  "warranties of",
                                  "provided \"as is\"",
                                  "as is\" basis",
                                  "the software is provided",
                                  "license for more details",
                                  "obtain a copy of the license",
                                  "governing permissions"}) {
    if (line.find(phrase) != std::string::npos) return true;
  }
  return false;
}

DocumentSignature detect_signature(std::string_view file_name, std::string_view text,
                                   std::string_view parser) {
  DocumentSignature signature;
  const std::string name = base_name(file_name);
  const std::string ext = extension_of(name);
  // Tests on the lines see no more than the first 400, which bounds the work on a large text.
  const auto lines = first_lines(text, 400);
  // Plain covers text read as it is, and also calls where no parser ran or none is named. Only
  // then are the name and the line shapes used below.
  const bool plain = parser == "plain_text" || parser == "none" || parser.empty();
  const auto with = [&](TextKind kind, std::string language = {}) {
    signature.kind = kind;
    signature.language = std::move(language);
    return signature;
  };

  // Stands before the parser check because a spreadsheet arrives through a parser of its own.
  if (one_of(ext, {"csv", "tsv", "ndjson", "parquet", "xlsx", "xls", "ods"}))
    return with(TextKind::dataset);
  if (reads_like_manual(lines) && (plain || parser == "pdf" || parser == "markdown"))
    return with(TextKind::manual);
  // For parsed documents the file name is not consulted: a PDF called "license" is a licence only
  // if its text opens like one.
  if (!plain) {
    if (starts_like_licence(lines)) return with(TextKind::licence);
    if (parser == "html" && has_navigation_bar(lines)) return with(TextKind::manual);
    return signature;
  }

  // Whole names go before extensions, so "changelog.rb" is a change log and not ruby source.
  if (is_licence_name(name)) return with(TextKind::licence);
  if (is_changelog_name(name)) return with(TextKind::changelog);
  if (!lines.empty() && is_debian_changelog_line(lines.front())) return with(TextKind::changelog);
  if (!lines.empty() && lines.front().starts_with("Format: http") &&
      text.find("\nLicense:") != std::string_view::npos) {
    return with(TextKind::licence);
  }
  if (is_manual_extension(ext) && !lines.empty() &&
      (lines.front().starts_with(".") || lines.front().starts_with("'\\\""))) {
    return with(TextKind::manual);
  }
  // An empty language means the table does not know the extension, and the search goes on.
  if (std::string language = language_of_extension(ext); !language.empty())
    return with(TextKind::source_code, std::move(language));
  if (is_source_name(name)) return with(TextKind::source_code, "build");
  if (!lines.empty()) {
    if (std::string language = language_of_shebang(lines.front()); !language.empty())
      return with(TextKind::source_code, std::move(language));
  }
  if (is_configuration_extension(ext) || is_configuration_name(name))
    return with(TextKind::configuration);
  if (ext == "json" || ext == "sql") return with(TextKind::dataset);
  // Comes after the names and extensions, so a source file that opens with a licence text is still
  // source code.
  if (starts_like_licence(lines)) return with(TextKind::licence);

  // Without a telling name, the shape of the lines decides.
  const LineShares shares = count_shapes(lines);
  // Comment lines say nothing about code or settings, so the shares below are taken of the
  // remaining lines. Comments are counted among the lines, so this cannot go below zero.
  const std::size_t body = shares.lines - shares.comments;
  // Fewer than one line in five may be a sentence: of ten lines, one passes and two do not.
  if (shares.lines >= 5 && shares.sentences * 5 < shares.lines) {
    // Half the body is enough for code, but it must have at least four lines. With ten lines of
    // which two are comments, the body is 8 and four code lines decide it.
    if (shares.code * 2 >= body && body >= 4) return with(TextKind::source_code);
    // Settings need 80 % of the body, so 7 of 8 lines, and a comment line as well, because
    // ordinary short lines also look like "key value". Notes in md or txt files are never taken
    // for configuration here.
    if (ext != "md" && ext != "txt" && shares.settings * 10 >= body * 8 && body >= 4 &&
        shares.comments > 0) {
      return with(TextKind::configuration);
    }
  }
  return signature;
}

// Prose has no form of its own and gives an empty view. The switch has no default, so a compiler
// can warn when TextKind gains a value that is not handled here.
std::string_view form_of(TextKind kind) {
  switch (kind) {
    case TextKind::source_code:
      return "source_code";
    case TextKind::configuration:
      return "configuration";
    case TextKind::licence:
      return "licence";
    case TextKind::changelog:
      return "changelog";
    case TextKind::manual:
      return "manual";
    case TextKind::dataset:
      return "dataset";
    case TextKind::prose:
      break;
  }
  return {};
}

// Takes a form slug instead of a TextKind, so it also covers "letter", which form_of does not
// produce. An empty result means the form does not settle the category. The views point to
// literals and stay valid.
std::string_view signature_category(std::string_view form) {
  if (one_of(form, {"source_code", "configuration", "changelog", "dataset"})) return "technical";
  if (one_of(form, {"manual", "licence"})) return "reference";
  if (form == "letter") return "documents";
  return {};
}

}  // namespace velmora::content
