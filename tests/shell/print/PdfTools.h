#pragma once
// The printing tests' view of a PDF file, through poppler's tools: its
// document information, its text and a page as an image.

#include <cstdio>
#include <optional>
#include <string>

#include <QImage>
#include <QString>

#include "tests/support/CommandOutput.h"

namespace shellpdf {

using nvxtest::RunCommand;

inline std::string Quoted(const std::string& Path) { return "'" + Path + "'"; }

// The value of one line of pdfinfo ("Pages", "Title"), or "" without it.
inline std::string PdfInfo(const std::string& Path, const std::string& Key) {
  const std::string info = RunCommand("pdfinfo " + Quoted(Path)).value_or("");
  const size_t at = info.find("\n" + Key + ":");
  const size_t start = at == std::string::npos ? (info.rfind(Key + ":", 0) == 0 ? 0 : std::string::npos) : at + 1;
  if (start == std::string::npos) return {};
  size_t value = start + Key.size() + 1;
  while (value < info.size() && info[value] == ' ') ++value;
  return info.substr(value, info.find('\n', value) - value);
}

inline std::string PdfText(const std::string& Path) {
  return RunCommand("pdftotext -enc UTF-8 " + Quoted(Path) + " -").value_or("");
}

// Page N of the file at Dpi dots per inch (null when pdftoppm failed).
inline QImage PdfPageImage(const std::string& Path, int Page, int Dpi, const std::string& Prefix) {
  const std::string command = "pdftoppm -png -singlefile -r " + std::to_string(Dpi) + " -f " +
                              std::to_string(Page) + " -l " + std::to_string(Page) + " " + Quoted(Path) + " " +
                              Quoted(Prefix);
  if (!RunCommand(command)) return {};
  return QImage(QString::fromStdString(Prefix + ".png"));
}

} // namespace shellpdf
