#pragma once
// What kind of text a document is, from its name and the shape of its content: source code,
// configuration, a licence, a change log, a manual page, a dataset, or prose.
#include <string>
#include <string_view>

namespace velmora::content {

enum class TextKind { prose, source_code, configuration, licence, changelog, manual, dataset };

struct DocumentSignature {
  TextKind kind = TextKind::prose;
  // For source code: "c", "python", "javascript", "shell", ...; empty when not known.
  std::string language;
};

// `text` is the extracted text (the file's own text for plain-text kinds); `parser` the extractor
// that read it ("plain_text", "markdown", "html", ...).
DocumentSignature detect_signature(std::string_view file_name, std::string_view text,
                                   std::string_view parser);

// The document form of a kind other than prose ("source_code", "configuration", "licence",
// "changelog", "manual", "dataset"); empty for prose.
std::string_view form_of(TextKind kind);

// The category of a form this classifier found by its signature, when the settings' defaults
// table does not name one: source code, configuration, change logs and datasets are technical,
// manuals and licences reference, letters documents. Empty for other forms.
std::string_view signature_category(std::string_view form);

// Whether a line is a licence, copyright or packaging line ("SPDX-License-Identifier: MIT",
// "Copyright (C) 2020 ...", "Format: https://www.debian.org/doc/packaging-manuals/...").
bool is_licence_line(std::string_view line);

}  // namespace velmora::content
