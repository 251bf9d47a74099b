#pragma once
// Report-file bytes written field by field from the file layout (not by the
// code under test): heads, the body of version 43 with its form layout.

#include <string_view>
#include <vector>

#include "tests/forms/model/FormBytes.h"

namespace nvx::reporting::test {

using forms::test::FormBytes;

inline FormBytes ReportHead(int16_t Version) {
  FormBytes b;
  b.Bytes = {'W', 'N', 'V', 'X', 'R', 'P'};
  b.I16(Version);
  return b;
}

// The old-layout settings of version 43 up to the layout: a page of
// PageWidth x PageHeight tenths of a millimetre, no background, one variable.
inline FormBytes& OldReportSettings(FormBytes& b, int32_t PageWidth, int32_t PageHeight, std::string_view Order,
                                    std::string_view Selection) {
  b.Str("Kundenliste").I16(7).I32(PageWidth).I32(PageHeight).I16(1);
  b.I32(100).I32(150).I32(200).I32(250);  // margins
  b.I16(2).I32(50).I32(9).I16(3);         // columns, gap, old values 2 and 3
  b.Str(Order).Str(Selection);
  b.U8(0).Str("hintergrund.bmp");  // no background picture: a skipped name
  b.I32(0x00C0C0C0);
  b.I16(1).Str("Summe").U8(4);
  return b;
}

// A version-43 form layout with one page of PageType, Width 1000, holding one
// input field "Name" bound to column Name (type code 1). A group page's
// expression comes before the elements in this version.
inline FormBytes& OldReportLayout(FormBytes& b, int16_t PageType, std::string_view GroupExpression = "") {
  b.FormHead(1);
  b.PageHead("Daten", PageType);
  if (PageType == 1) b.Str(GroupExpression);
  b.I16(1).I16(1).Common(43, "Name").Column("Name").InputPart(43, 2);
  return b.FormTail(43);
}

} // namespace nvx::reporting::test
