// The settings group "卖家规则": its controls write the rules store, the preview follows, and
// "保存配置" keeps the rules for the next start.

#include "ui/seller_rules_panel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include "gui/desktop_rig.h"
#include "ui/qt_text.h"

namespace kopirel {
namespace {

class SellerRulesPanelTest : public ::testing::Test {
protected:
    template <typename W>
    W* child(const char* name) {
        W* widget = panel()->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    SellerRulesPanel* panel() { return rig.window().findChild<SellerRulesPanel*>(); }
    SellerRules rules() { return rig.app().settings().sellerRules().current(); }

    void SetUp() override { ASSERT_TRUE(rig.program->startUp()); }

    test::DesktopRig rig;
};

TEST_F(SellerRulesPanelTest, controlsWriteTheRulesAndThePreviewFollows) {
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(rules(), SellerRules());  // no rules file: every rule off
    auto* titlePreview = child<QLabel>("titlePreviewLabel");
    auto* pricePreview = child<QLabel>("pricePreviewLabel");
    child<QLineEdit>("sampleTitleBox")->setText(QStringLiteral("Nike 同款 外套"));
    child<QLineEdit>("samplePriceBox")->setText(QStringLiteral("9.90"));
    EXPECT_TRUE(pricePreview->text().contains(QStringLiteral("价格规则未启用")));

    child<QCheckBox>("priceRuleBox")->click();
    child<QLineEdit>("priceFactorBox")->setText(QStringLiteral("2"));
    child<QComboBox>("priceRoundingCombo")->setCurrentIndex(3);
    EXPECT_TRUE(rules().priceOn);
    EXPECT_EQ(rules().priceFactorMicros, 2'000'000);
    EXPECT_EQ(rules().priceRounding, PriceRounding::End99);
    EXPECT_EQ(pricePreview->text(), QStringLiteral("价格：19.99"));
    // A factor that is no number leaves the rule as it was.
    child<QLineEdit>("priceFactorBox")->setText(QStringLiteral("2x"));
    EXPECT_EQ(rules().priceFactorMicros, 2'000'000);
    // (A save would now be refused while the box does not read; the box gets a number again.)
    child<QLineEdit>("priceFactorBox")->setText(QStringLiteral("2"));

    child<QCheckBox>("titleRuleBox")->click();
    QTest::mouseClick(child<QPushButton>("addReplacementButton"), Qt::LeftButton);
    auto* table = child<QTableWidget>("titleReplacementTable");
    ASSERT_EQ(table->rowCount(), 1);
    table->item(0, 0)->setText(QStringLiteral("同款"));
    table->item(0, 1)->setText(QStringLiteral("新款"));
    child<QLineEdit>("deletedWordsBox")->setText(QStringLiteral("Nike |无"));
    child<QLineEdit>("titlePrefixBox")->setText(QStringLiteral("包邮"));
    ASSERT_EQ(rules().titleReplacements.size(), 1u);
    EXPECT_EQ(rules().titleReplacements[0],
              (TitleReplacement{toGbk(QStringLiteral("同款")), toGbk(QStringLiteral("新款"))}));
    EXPECT_EQ(rules().titleDeletedWords, (std::vector<std::string>{"Nike ", toGbk(QStringLiteral("无"))}));
    EXPECT_EQ(titlePreview->text(), QStringLiteral("标题：包邮新款 外套（13 字节）"));

    child<QCheckBox>("stockRuleBox")->click();
    child<QSpinBox>("stockQuantityBox")->setValue(50);
    child<QCheckBox>("skipDuplicatesBox")->click();
    EXPECT_TRUE(rules().stockOn);
    EXPECT_EQ(rules().stockQuantity, 50);
    EXPECT_TRUE(rules().skipDuplicates);

    // "保存配置" on the panel writes the rules file; a program opened on the same home shows them.
    QTest::mouseClick(child<QPushButton>("saveRulesButton"), Qt::LeftButton);
    EXPECT_EQ(rig.lastMessage(), QStringLiteral("已经保存！"));
    const SellerRules saved = rules();
    rig.open();
    ASSERT_TRUE(rig.program->startUp());
    EXPECT_EQ(rules(), saved);
    panel()->showRules();
    ASSERT_EQ(child<QTableWidget>("titleReplacementTable")->rowCount(), 1);
    EXPECT_EQ(child<QTableWidget>("titleReplacementTable")->item(0, 1)->text(), QStringLiteral("新款"));
    EXPECT_EQ(child<QSpinBox>("stockQuantityBox")->value(), 50);
    EXPECT_EQ(child<QLabel>("titlePreviewLabel")->text().startsWith(QStringLiteral("标题：包邮")), true);
}

}  // namespace
}  // namespace kopirel
