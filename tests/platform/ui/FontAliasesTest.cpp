// The faces that jobs name resolve to faces of the same metrics, so that
// job output keeps its line breaks (platform/ui/fonts.conf).
#include "platform/ui/FontAliases.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>

namespace fontaliasestest {

TEST(FontAliasesTest, JobFacesResolveToMetricCompatibleFaces) {
  ASSERT_TRUE(platform::ui::InstallFontAliases());
  const std::pair<const char*, const char*> cases[] = {
      {"Arial", "Liberation Sans"},
      {"Times New Roman", "Liberation Serif"},
      {"Courier New", "Liberation Mono"},
      {"FixedSys", "DejaVu Sans Mono"},
  };
  for (const auto& [named, face] : cases) {
    QFont font{QString::fromLatin1(named)};
    font.setPixelSize(40);
    EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(face)) << named;
  }
  QFont fixedSys(QStringLiteral("FixedSys"));
  fixedSys.setPixelSize(40);
  const QFontMetrics metrics(fixedSys);
  EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("iiii")), metrics.horizontalAdvance(QStringLiteral("MMMM")))
      << "the fixed system font keeps a fixed pitch";
}

} // namespace fontaliasestest
