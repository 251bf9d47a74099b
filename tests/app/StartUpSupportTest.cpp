// What the programs set on the application object at start-up.
#include "app/StartUpSupport.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QWidget>

#include "platform/ui/ApplicationIcon.h"

namespace startupsupporttest {

QImage IconImage(const QIcon& Icon, int Side) {
  return Icon.pixmap(Side, Side).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Every window without an icon of its own shows the program's mark.
TEST(StartUpSupportTest, TheApplicationAndItsWindowsTakeTheProgramsMark) {
  app::SetUpApplication("norvex");
  EXPECT_EQ(QApplication::applicationName(), "norvex");
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(IconImage(icon, 32), IconImage(platform::ui::ApplicationIcon(), 32));
  EXPECT_EQ(IconImage(icon, 32).pixelColor(16, 5), platform::ui::kApplicationIconBlue);
  const QWidget window;
  EXPECT_FALSE(window.windowIcon().availableSizes().isEmpty());
  EXPECT_EQ(IconImage(window.windowIcon(), 32), IconImage(icon, 32));
}

} // namespace startupsupporttest
