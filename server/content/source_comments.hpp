#pragma once
// The opening comment or docstring of a source or configuration file, as a reader would take it.
#include <string>
#include <string_view>
#include <vector>

namespace velmora::content {

struct DocumentSignature;

// The descriptive paragraphs of a file's opening comment or Python module docstring, each
// paragraph's lines joined: licence and editor lines, paths and the file's own name left out.
std::vector<std::string> opening_comment(std::string_view text, std::string_view file_name,
                                         std::string_view language);

// "C header", "Python source file", "Shell script", ...
std::string language_label(const DocumentSignature& signature, std::string_view file_name);

}  // namespace velmora::content
