// The tuning program on a machine without cards, and the gain page's arithmetic and refusals.
#include <gtest/gtest.h>

#include <QTest>

#include "platform/machine/machine.h"
#include "platform/ui/message_service.h"
#include "tests/operator/widgets/support.h"
#include "utilities/tuner/gain_page.h"
#include "utilities/tuner/motion_test_page.h"
#include "utilities/tuner/socket_startup.h"
#include "utilities/tuner/tuning_app.h"
#include "utilities/tuner/tuning_dlg.h"
#include "utilities/tuner/widgets/image_slider.h"

namespace ro730::tuner {
namespace {

namespace t = ro730::widgets::testing;

// No card on the bus: set before anything enumerates the cards.
const bool kNoCards = [] {
  // Runs during static initialisation, before main and so before the first test can touch the
  // driver.
  machine::SetCardFactory({});
  return true;
}();

// Keeps the order in which the boxes appeared, so a test can compare the whole list and catch
// extra messages too.
QStringList Texts(const ui::ScriptedMessages& boxes) {
  QStringList texts;
  for (const auto& b : boxes.Boxes()) texts << b.text;
  return texts;
}

TEST(TunerNoCardTest, FailedSocketStartUpEndsTheProgramWithItsMessage) {
  t::EnsureApp();
  ui::ScriptedMessages boxes;
  // The socket start-up is replaced by one that fails. The callback given to Run must then never
  // be called; it ends the dialog all the same, so that a wrong start would show up as a failed
  // check and not as a hang.
  SetSocketStartup([] { return false; });
  CTuningApp app(Import());
  bool shown = false;
  EXPECT_EQ(app.Run([&](CTuningDlg& d) { shown = true; d.EndDialog(ui::kIdCancel); }), kExitFailed);
  // The replacement is global, so it is removed before the checks and the next test starts with
  // the usual start-up.
  SetSocketStartup({});
  EXPECT_FALSE(shown);
  EXPECT_EQ(Texts(boxes), QStringList{"Windows sockets initialization failed."});
}

TEST(TunerNoCardTest, StartsWithoutCardsAndClosingSendsSixRefusedFeedbackCalls) {
  t::EnsureApp();
  ui::ScriptedMessages boxes;
  CTuningApp app(Import());
  bool checked = false;
  // The callback runs while the dialog is open, so the page is checked in its live state. It ends
  // the dialog itself, and even a cancelled dialog counts as a normal exit.
  EXPECT_EQ(app.Run([&](CTuningDlg& d) {
              CMotionTestPage* page = d.MotionPage();
              EXPECT_EQ(page->CardCount(), 0);
              EXPECT_EQ(page->Item<ui::ComboBox>(motion_ids::kCardId)->GetCount(), 0);
              EXPECT_FALSE(page->HasTimer(kTestTimer));
              EXPECT_FALSE(page->GetDlgItem(motion_ids::kStart)->isEnabled());
              EXPECT_EQ(app.Settings().card, kNoCard);
              // Tab switches read the gains again, silently while no card is chosen.
              d.SelectTab(1);
              EXPECT_TRUE(d.GainPage()->isVisibleTo(&d));
              EXPECT_FALSE(page->isVisibleTo(&d));
              d.SelectTab(0);
              t::Shot(&d, "Dozode_no_card");
              checked = true;
              d.EndDialog(ui::kIdCancel);
            }),
            kExitOk);
  // Without this, a Run that never called the callback would skip all the checks inside it
  // unnoticed.
  EXPECT_TRUE(checked);
  const QStringList texts = Texts(boxes);
  // One message for the missing card and six refused feedback calls on closing. Being exactly
  // seven, they also prove that the two tab switches added none.
  ASSERT_EQ(texts.size(), 7) << texts.join("|").toStdString();
  EXPECT_EQ(texts[0], "No RO730 card was found.");
  for (int i = 1; i < 7; ++i)
    EXPECT_TRUE(texts[i].startsWith("Card-255 ro730_pos_feedback_src_set() falied with error code : -")) << i;
}

// A position is the gain times the slider's scale, cut to a whole number. The test fixes the float
// results, which can differ from decimal arithmetic.
TEST(TunerNoCardTest, GainPositionsAreComputedInFloat) {
  struct Case {
    float value, scale;
    bool ok;
    int position;
  };
  // In float, 0.0101 x 10000 comes out just below 101 and is cut to 100. The last two cases do not
  // fit an int: 1e30 x 100000 is far too large, and 3e5 x 10000 = 3000000000 is above 2147483647.
  const Case cases[] = {
      {0.95f, 1000.0f, true, 950},   {0.0101f, 10000.0f, true, 100}, {0.901f, 1000.0f, true, 901},
      {1.1f, 1000.0f, true, 1100},   {0.00001f, 100000.0f, true, 1}, {-0.5f, 10000.0f, true, -5000},
      {1e30f, 100000.0f, false, 0},  {3e5f, 10000.0f, false, 0},
  };
  for (const Case& c : cases) {
    int position = 0;
    EXPECT_EQ(GainToPosition(c.value, c.scale, &position), c.ok) << c.value;
    // The position is compared only on success; a refused conversion promises nothing about it
    // here.
    if (c.ok) {
      EXPECT_EQ(position, c.position) << c.value;
    }
  }
}

// Tests the gain page alone, without the tuning dialog around it and with no card chosen. Tests
// change its fields through Dispatch and posted messages, then look at the settings, the sliders
// and the recorded boxes.
class GainPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t::EnsureApp();
    RegisterTunerResources();
    page_.Create(nullptr);
    page_.show();
  }
  // Declared before the page, which is built on these settings and writes accepted ranges back
  // into them.
  TuningSettings settings_;
  ui::ScriptedMessages boxes_;
  CGainPage page_{Import(), settings_};
};

TEST_F(GainPageTest, RangesShowTruncatedSettingsAndLeavingAFieldStoresWhatItShows) {
  // The field shows fewer digits than the setting holds: 0.0101 appears as 0.01, and below it
  // 0.901 appears as 0.9.
  EXPECT_EQ(page_.GetDlgItemText(gain_ids::kMax + 1), "0.01");
  EXPECT_EQ(page_.GetDlgItemText(gain_ids::kMin + 0), "0.9");
  EXPECT_EQ(page_.GetDlgItemText(gain_ids::kMax + 2), "0.001");
  EXPECT_EQ(page_.Slider(1)->GetRangeMax(), 100);  // 0.0101 x 10000 in float
  EXPECT_EQ(page_.Slider(0)->GetRangeMin(), 901);
  // Leaving the field reads back the shown text, so the setting drops from 0.0101 to 0.01. The
  // slider's end stays at 100 because both values give that position.
  page_.Dispatch(gain_ids::kMax + 1, ui::Notify::kKillFocus);
  EXPECT_FLOAT_EQ(settings_.gain_max[1], 0.01f);
  EXPECT_EQ(page_.Slider(1)->GetRangeMax(), 100);
  EXPECT_TRUE(boxes_.Boxes().empty());  // the read with no card is silent
}

TEST_F(GainPageTest, SliderMovesSetTheValueAndValueFieldsMoveTheSlider) {
  // Posts what a slider would send while being dragged: the message, the control's id and the new
  // position. The third gain has a scale of 100000, so position 37 becomes 0.00037.
  QCoreApplication::postEvent(&page_, new widgets::PostedMessage(widgets::kSliderMoving, gain_ids::kSlider + 2, 37));
  QCoreApplication::sendPostedEvents(&page_);
  EXPECT_FLOAT_EQ(page_.Value(2), 37 / 100000.0f);
  EXPECT_EQ(page_.GetDlgItemText(gain_ids::kValue + 2), "0.00037");
  // Released: nothing changes.
  QCoreApplication::postEvent(&page_, new widgets::PostedMessage(widgets::kSliderReleased, gain_ids::kSlider + 2, 80));
  QCoreApplication::sendPostedEvents(&page_);
  EXPECT_FLOAT_EQ(page_.Value(2), 37 / 100000.0f);
  page_.SetDlgItemText(gain_ids::kValue + 0, "0.95");
  // The way back: the typed text is taken when the field loses focus, and 0.95 x 1000 puts the
  // first slider at 950.
  page_.Dispatch(gain_ids::kValue + 0, ui::Notify::kKillFocus);
  EXPECT_EQ(page_.Slider(0)->GetPos(), 950);
}

TEST_F(GainPageTest, RangeWithoutWidthIsRefusedAndTheSettingStays) {
  struct Case {
    int id;
    const char* text;
  };
  // The first two leave the minimum not below the maximum. The third is a maximum too large to
  // become a slider position.
  const Case cases[] = {{gain_ids::kMax + 1, "0"}, {gain_ids::kMin + 0, "1.2"}, {gain_ids::kMax + 3, "1e30"}};
  for (const Case& c : cases) {
    const TuningSettings before = settings_;
    page_.SetDlgItemText(c.id, c.text);
    page_.Dispatch(c.id, ui::Notify::kKillFocus);
    // All gains are compared, not just the edited one, so a refused range may not leave part of
    // the page's data stored.
    for (int g = 0; g < kGainCount; ++g) {
      EXPECT_EQ(settings_.gain_min[g], before.gain_min[g]) << c.text;
      EXPECT_EQ(settings_.gain_max[g], before.gain_max[g]) << c.text;
    }
  }
  ASSERT_EQ(boxes_.Boxes().size(), 3u);
  EXPECT_EQ(boxes_.Boxes()[0].text, "The KPP range needs a minimum below its maximum.");
  // The refused text is replaced by the stored setting, so the field does not go on showing a
  // range that is not in use.
  EXPECT_EQ(page_.GetDlgItemText(gain_ids::kMax + 1), "0.01");
}

TEST_F(GainPageTest, ValueOutsideZeroToTenIsReportedButTaken) {
  // Two values are out of range at once, so the test can show that a single box is raised for
  // both.
  page_.SetDlgItemText(gain_ids::kValue + 1, "12");
  page_.SetDlgItemText(gain_ids::kValue + 3, "11");
  EXPECT_FALSE(page_.UpdateData(true));
  ASSERT_EQ(boxes_.Boxes().size(), 1u);  // only the first one outside
  EXPECT_FLOAT_EQ(page_.Value(1), 12.0f);
}

}  // namespace
}  // namespace ro730::tuner
